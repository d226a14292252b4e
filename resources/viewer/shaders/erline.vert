#version 330 core
// The points collected during an extinction-ratio measurement.
layout(location = 0) in vec3 erPos;
uniform mat4 view;
uniform mat4 projection;
out vec3 fragPos;

void main()
{
    fragPos = erPos;
    gl_Position = projection * view * vec4(erPos, 1.0);
}
