// The sphere viewer's four meshes computed from their geometric rules: vertex and
// index arrays ready to be written as raw little-endian files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meshgen {

struct Mesh {
    std::string name;               // file stem: "<name>Vertex.data", "<name>Indices.data"
    int floatsPerVertex = 3;        // 3 (x, y, z) or 5 (x, y, z, u, v)
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
};

// Unit sphere, 51 x 51 vertices from the +y pole to the -y pole, as triangles.
Mesh sphereMesh();
// Four meridians and four parallels, dashed (3 degrees drawn, 6 left out), as lines.
Mesh dashedGridMesh();
// The three coordinate circles, dash-dotted, as lines.
Mesh tagMesh();
// The patch at +z that carries an axis label, with texture coordinates, as triangles.
Mesh labelPatchMesh();

std::vector<Mesh> allMeshes();

// The bytes of a file: little-endian float32 or uint32, no header.
std::string vertexBytes(const Mesh &mesh);
std::string indexBytes(const Mesh &mesh);

} // namespace meshgen
