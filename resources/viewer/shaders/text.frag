#version 330 core
// An axis label: the texel's grey, opaque on the near side, faint on the far side.
in vec3 fragPos;
in vec2 texCoord;
uniform vec3 camPos;
uniform sampler2D texIdx;
out vec4 fragColor;

void main()
{
    vec4 texel = texture(texIdx, texCoord);
    if (texel.a < 0.000003) {
        fragColor = vec4(0.0);
        return;
    }
    vec3 n = normalize(fragPos);
    vec3 l = normalize(camPos - fragPos);
    float diff = dot(n, l);
    float lit = 0.9;
    float alpha = 0.15;
    if (diff > 0.0) {
        lit = 0.7 * diff + 0.3;
        alpha = 1.0;
    }
    fragColor = vec4((0.1 + lit) * texel.rgb, alpha);
}
