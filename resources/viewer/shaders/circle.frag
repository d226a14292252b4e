#version 330 core
// Grid and coordinate circles: faint behind the sphere and in small windows around
// the six label points, so that no line crosses a label.
in vec3 fragPos;
uniform vec3 camPos;
uniform vec2 dirTextSize;
out vec4 fragColor;

void main()
{
    vec3 n = normalize(fragPos);
    vec3 l = normalize(camPos - fragPos);
    float diff = dot(n, l);
    vec3 p = abs(fragPos);
    bool hidden = (p.x < dirTextSize.x && (p.y < dirTextSize.y || p.z < dirTextSize.y))
               || (p.z < dirTextSize.x && p.y < dirTextSize.y);
    float lit = 0.7 * diff + 0.3;
    float alpha = 0.9;
    if (hidden || diff < 0.09) {
        lit = 0.9;
        alpha = 0.15;
    }
    fragColor = vec4((0.1 + lit) * vec3(0.25), alpha);
}
