#version 330 core
// An axis label: the patch at +z moved to its axis point by the label's model matrix.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aTex;
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
out vec3 fragPos;
out vec2 texCoord;

void main()
{
    vec4 world = model * vec4(aPos, 1.0);
    fragPos = world.xyz;
    texCoord = aTex;
    gl_Position = projection * view * world;
}
