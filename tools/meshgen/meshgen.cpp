// Writes the sphere viewer's mesh files into the folder given as the only argument.
#include "meshrules.h"

#include <fstream>
#include <iostream>

namespace {

// The stream state is checked after close, so a failed open, write or final flush all report here.
bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "meshgen: cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: meshgen OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // Each mesh gives a vertex file and then an index file; the first failure ends the run with
    // status 1, leaving files already written in place.
    for (const meshgen::Mesh &mesh : meshgen::allMeshes()) {
        if (!writeFile(folder + "/" + mesh.name + "Vertex.data", meshgen::vertexBytes(mesh))
            || !writeFile(folder + "/" + mesh.name + "Indices.data", meshgen::indexBytes(mesh)))
            return 1;
    }
    return 0;
}
