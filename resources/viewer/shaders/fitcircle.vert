#version 330 core
// The fitted circle of an extinction-ratio measurement and its centre.
layout(location = 0) in vec3 fitPos;
uniform mat4 view;
uniform mat4 projection;
out vec3 fragPos;

void main()
{
    fragPos = fitPos;
    gl_Position = projection * view * vec4(fitPos, 1.0);
}
