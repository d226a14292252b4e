#version 330 core
// The live Stokes trace: positions on the sphere with one DOP colour per point.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aColor;
uniform mat4 view;
uniform mat4 projection;
out vec3 fragPos;
out vec3 vertexColor;

void main()
{
    fragPos = aPos;
    vertexColor = aColor;
    gl_Position = projection * view * vec4(aPos, 1.0);
}
