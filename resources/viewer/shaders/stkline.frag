#version 330 core
// Trace lines in one colour; dots take their vertex's DOP colour, asked for by
// the colour (1, 1, 1).
in vec3 fragPos;
in vec3 vertexColor;
uniform vec3 camPos;
uniform vec3 stkColor;
out vec4 fragColor;

void main()
{
    vec3 n = normalize(fragPos);
    vec3 l = normalize(camPos - fragPos);
    float diff = dot(n, l);
    float lit = 0.9;
    float alpha = 0.15;
    if (diff > 0.09) {
        lit = 0.7 * diff + 0.3;
        alpha = 0.9;
    }
    fragColor = vec4((0.1 + lit) * (stkColor == vec3(1.0) ? vertexColor : stkColor), alpha);
}
