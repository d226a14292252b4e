#version 330 core
// The live trace's dots in their DOP colours. Every fragment of a dot gets its vertex's
// values, so the light is worked out here once per dot rather than once per fragment:
// the same picture as the trace lines' shader gives, at a fraction of the fragment work
// on a software renderer.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aColor;
uniform mat4 view;
uniform mat4 projection;
uniform vec3 camPos;
out vec4 dotColor;

void main()
{
    vec3 n = normalize(aPos);
    vec3 l = normalize(camPos - aPos);
    float diff = dot(n, l);
    float lit = 0.9;
    float alpha = 0.15;
    if (diff > 0.09) {
        lit = 0.7 * diff + 0.3;
        alpha = 0.9;
    }
    dotColor = vec4((0.1 + lit) * aColor, alpha);
    gl_Position = projection * view * vec4(aPos, 1.0);
}
