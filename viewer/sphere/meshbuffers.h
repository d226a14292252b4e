// One mesh of the sphere view: its file bytes and the GL objects that draw it.
#pragma once

#include <QByteArray>
#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>

struct MeshBuffers {
    QByteArray vertexBytes;
    QByteArray indexBytes;
    QOpenGLVertexArrayObject vao;
    QOpenGLBuffer vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indexBuffer{QOpenGLBuffer::IndexBuffer};
    int indexCount = 0;
};

// One vertex attribute of a mesh: location, floats, byte offset in the vertex.
struct MeshAttribute {
    int location;
    int tupleSize;
    int offset;
};
