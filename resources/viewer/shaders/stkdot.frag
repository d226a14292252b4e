#version 330 core
// The dot's colour, lit by its vertex.
in vec4 dotColor;
out vec4 fragColor;

void main()
{
    fragColor = dotColor;
}
