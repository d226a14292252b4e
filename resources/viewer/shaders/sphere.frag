#version 330 core
// Lit from the camera; the far half (facing away) is left out entirely.
in vec3 fragPos;
uniform vec3 camPos;
out vec4 fragColor;

void main()
{
    vec3 n = normalize(fragPos);
    vec3 l = normalize(camPos - fragPos);
    float diff = dot(n, l);
    float lit = 0.0;
    float alpha = 0.0;
    if (diff > 0.0) {
        lit = 0.7 * diff + 0.3;
        alpha = 0.7;
    }
    fragColor = vec4((0.1 + lit) * vec3(0.8784), alpha);
}
