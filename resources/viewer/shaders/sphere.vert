#version 330 core
// The translucent sphere: world positions, lit in the fragment shader.
layout(location = 0) in vec3 aPos;
uniform mat4 view;
uniform mat4 projection;
out vec3 fragPos;

void main()
{
    fragPos = aPos;
    gl_Position = projection * view * vec4(aPos, 1.0);
}
