// The Poincaré sphere: a translucent unit sphere with grid, coordinate circles and axis
// labels, the live Stokes trace on it, and the camera the user turns and zooms.
#pragma once

#include "meshbuffers.h"
#include "spherecamera.h"
#include "spherelabels.h"
#include "stokestrace.h"

#include <QMatrix4x4>
#include <QMutex>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLWidget>
#include <QVector3D>

#include <array>
#include <memory>
#include <vector>

class SphereWidget : public QOpenGLWidget, protected QOpenGLFunctions_3_3_Core
{
    Q_OBJECT

public:
    explicit SphereWidget(QWidget *parent = nullptr);
    ~SphereWidget() override;

    // One sample from the main program: normalised S2, S3, S1 and the DOP in percent.
    void addStokesPoint(const float &s2, const float &s3, const float &s1, const float &dop);
    // The next resize emits SigResize once: the panel learns that its expand or shrink
    // request has been carried out.
    void setExpandPending();
    // The panel's repaint tick: a repaint only when something drawn changed since the
    // last paint, so that an idle sphere costs nothing (software GL repaints are dear).
    void updateIfChanged();
    // For what the widget cannot see itself: the next tick repaints.
    void requestRepaint() { m_repaintNeeded = true; }
    // Shows and hides of these windows (the pop-ups over the view) request a repaint.
    void repaintOnShowAndHide(std::initializer_list<QWidget *> windows);

    // Extinction-ratio measurement: the mode shows the collected points and the fitted
    // circle; a measurement collects the incoming points, and its stop fits the circle
    // and sends signalCircleFitterResult. Both changes empty the trace.
    void setErMode(bool on);
    void setErMeasuring(bool on);
    void setFitSettings(float tolR, float tolP, bool stop, bool ellipse, bool dop);
    void clearErPoints();
    // The longest measurement the ER panel allows (200 s at 190 samples/s) with margin
    // for a faster instrument and a late stop; beyond it points are not collected.
    static constexpr int kMaxErPoints = 131072;

    // What the view shows, for the panel's tests and the benchmark.
    const SphereCamera &camera() const { return m_camera; }
    QMatrix4x4 viewMatrix() const { return m_view; }
    QMatrix4x4 projectionMatrix() const { return m_projection; }
    QVector3D cameraPosition() const { return m_camPos; }
    int traceLength() const;
    int traceCount() const;
    int traceSegments() const;
    bool erMode() const { return m_erMode; }
    bool erMeasuring() const { return m_erMeasuring; }
    int erPointCount() const;
    bool fitValid() const { return m_fitValid; }
    int lineSize() const { return m_lineSize; }
    int dotSize() const { return m_dotSize; }
    // False when the context offered no OpenGL 3.3 core functions: nothing is drawn.
    bool isGlReady() const { return m_glReady; }
    // paintGL calls so far, for the tests of the repaint tick.
    int paintCount() const { return m_paintCount; }

Q_SIGNALS:
    void SigResize();
    void signalCircleFitterResult(bool result, float cx, float cy, float cz, float r, int tolPoint,
                                  int usedPonit);

public Q_SLOTS:
    void SlotClearData();
    void SlotSetPitchYaw(float pitch, float yaw);
    void SlotZoomHome();
    void SlotOpenView();
    void SlotSaveView();
    void slotUpdateTraceSettings(int length, int lineSize, int dotSize);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Program { SphereProgram, CircleProgram, TextProgram, StkLineProgram, ErLineProgram,
                   FitCircleProgram, StkDotProgram, ProgramCount };
    enum Mesh { SphereMesh, DashedMesh, TagMesh, LabelMesh, MeshCount };

    void buildShaderProgram(const QString &vertexPath, const QString &fragmentPath,
                            QOpenGLShaderProgram &program);
    QOpenGLTexture *loadTexture(const QString &path);
    void loadMeshData(const QString &vertexPath, const QString &indexPath, MeshBuffers &mesh);
    void setupMesh(MeshBuffers &mesh, QOpenGLShaderProgram &program, int stride,
                   std::initializer_list<MeshAttribute> attributes);
    void setupTraceBuffers();
    void allocateTraceBuffers();
    void updateCamera();
    void uploadCamera();
    void drawMesh(MeshBuffers &mesh, GLenum mode);
    void drawLabels();
    void drawTrace();
    void setupPointBuffer(QOpenGLVertexArrayObject &vao, QOpenGLBuffer &buffer,
                          QOpenGLShaderProgram &shaderProgram, int capacity);
    void uploadFit();
    void uploadNewErPoints();
    void drawErLayer();
    void fitErCircle();
    void destroyGlObjects();
    QOpenGLShaderProgram &program(Program which) { return *m_programs[which]; }

    // Made in initializeGL and dropped with the context, so that a new context (the
    // widget moved to another window) gets a complete new set.
    std::array<std::unique_ptr<QOpenGLShaderProgram>, ProgramCount> m_programs;
    std::array<std::unique_ptr<QOpenGLTexture>, kSphereLabelCount> m_labelTextures;
    std::array<QMatrix4x4, kSphereLabelCount> m_labelModels;
    std::array<MeshBuffers, MeshCount> m_meshes;

    SphereCamera m_camera;
    QMatrix4x4 m_view;
    QMatrix4x4 m_projection;
    QVector3D m_camPos;
    // Slots and resizeGL change the state at once and leave the GL side (uniforms,
    // buffer sizes) to the next paintGL.
    bool m_cameraUploadPending = true;
    bool m_traceBuffersStale = false;
    bool m_expandPending = false;
    bool m_glReady = false;
    // Something drawn changed since the last paintGL (the first paint is always due).
    bool m_repaintNeeded = true;
    int m_paintCount = 0;

    // Guards the trace (and the points an extinction-ratio measurement collects).
    mutable QMutex m_traceMutex;
    StokesTrace m_trace;
    int m_lineSize = 4;
    int m_dotSize = 4;
    QOpenGLVertexArrayObject m_traceVao;
    QOpenGLBuffer m_tracePositions{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_traceColours{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_tracePairs{QOpenGLBuffer::IndexBuffer};

    // Extinction-ratio state. The points are in GL order (s2, s3, s1), like the trace.
    bool m_erMode = false;
    bool m_erMeasuring = false;
    std::vector<QVector3D> m_erPoints;
    bool m_erPointsFullLogged = false;
    int m_erPointsUploaded = 0;  // the first ones of m_erPoints, already in m_erBuffer
    std::vector<QVector3D> m_fitCirclePoints;
    bool m_fitUploadPending = false;
    // The last successful fit; a failed one leaves them and clears m_fitValid.
    QVector3D m_fitCentre;
    QVector3D m_fitNormal;
    float m_fitAngle = 0;
    int m_fitUsedCount = 0;
    bool m_fitValid = false;
    float m_tolR = 0.02f;
    float m_tolP = 0.02f;
    // Sent with the fit settings; the viewer keeps them and needs none of them.
    bool m_fitStop = false;
    bool m_fitEllipse = false;
    bool m_fitDop = false;
    QOpenGLVertexArrayObject m_erVao;
    QOpenGLBuffer m_erBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject m_fitVao;
    QOpenGLBuffer m_fitBuffer{QOpenGLBuffer::VertexBuffer};
};
