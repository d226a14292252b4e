#version 330 core
// The fitted circle and its centre, in one colour.
in vec3 fragPos;
uniform vec3 camPos;
uniform vec3 erColor;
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
    fragColor = vec4((0.1 + lit) * erColor, alpha);
}
