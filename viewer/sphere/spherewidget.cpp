// The sphere view's GL side: programs, meshes, label textures, camera uniforms, the
// paint order and the trace's upload and draw.
#include "spherewidget.h"

#include "circlefit.h"
#include "glrenderer.h"
#include "viewerlog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QVector2D>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One point is three floats, 12 bytes: the stride of every point buffer and the unit of their byte
// offsets.
constexpr int kPointBytes = 3 * sizeof(float);
// The fitted circle is drawn as a closed loop of 256 points; its buffer has one more slot, for the
// centre.
constexpr int kFitCirclePoints = 256;
// One trace segment in the pairs index buffer is two 32-bit indices, 8 bytes.
constexpr int kPairBytes = 2 * sizeof(std::uint32_t);

// The entries follow the Program enum: entry i names the ":/sphere/<name>.vert" and ".frag" pair
// that is built into m_programs[i].
const char *const kProgramNames[] = {"sphere", "circle", "text", "stkline", "erline", "fitcircle", "stkdot"};

} // namespace

SphereWidget::SphereWidget(QWidget *parent)
    : QOpenGLWidget(parent)
{
    // The viewer's default format (3.3 core, deprecated functions kept so that wide lines
    // draw, set by main) with multisampling for smooth lines and dots where the renderer
    // makes it cheap.
    QSurfaceFormat surfaceFormat = QSurfaceFormat::defaultFormat();
    // Only the first SphereWidget runs the probe; later ones reuse its cached answer. The probe
    // must finish here, before setFormat, because the widget's own context does not exist yet.
    surfaceFormat.setSamples(sphereSampleCount(probedGlRenderer()));
    setFormat(surfaceFormat);
    // The label matrices depend on nothing else, so they are computed once; the enum values 0 to 5
    // match kSphereLabelCount.
    for (int i = 0; i < kSphereLabelCount; ++i)
        m_labelModels[i] = labelModelMatrix(static_cast<SphereLabel>(i));
    // This fills m_view and m_camPos before the first paint; initializeGL then uploads them.
    updateCamera();
}

SphereWidget::~SphereWidget()
{
    // The base class destroys the context after this destructor: its signal must not
    // reach a SphereWidget that no longer is one.
    if (QOpenGLContext *glContext = context())
        disconnect(glContext, nullptr, this, nullptr);
    // If aboutToBeDestroyed has already run this, or the programs were never made, it returns at
    // once.
    destroyGlObjects();
}

void SphereWidget::addStokesPoint(const float &s2, const float &s3, const float &s1, const float &dop)
{
    // paintGL reads the trace and the ER points under this same lock.
    QMutexLocker lock(&m_traceMutex);
    // Every sample enters the trace, even during a measurement, when the trace is only not drawn.
    m_trace.append(s2, s3, s1, dop);
    // While a measurement runs the trace is hidden: only a collected point shows.
    if (!m_erMode || !m_erMeasuring) {
        m_repaintNeeded = true;
        return;
    }
    // The cap keeps the writes in uploadNewErPoints inside the buffer that setupPointBuffer sized
    // for kMaxErPoints; the overflow is logged only once until clearErPoints resets the flag.
    if (m_erPoints.size() < static_cast<size_t>(kMaxErPoints)) {
        m_erPoints.emplace_back(s2, s3, s1);
        m_repaintNeeded = true;
    } else if (!m_erPointsFullLogged) {
        m_erPointsFullLogged = true;
        viewerLogError(QStringLiteral("ER points full at %1, later points are not collected").arg(kMaxErPoints),
                       "ErPoints");
    }
}

void SphereWidget::setErMode(bool on)
{
    // The measuring flag stays: a mode left during a measurement collects again at once
    // when it is entered next.
    m_erMode = on;
    // Each of these calls takes the trace lock in turn, so neither is called with the lock held.
    SlotClearData();
    clearErPoints();
}

void SphereWidget::setErMeasuring(bool on)
{
    // Starting a measurement drops the previous points and fit; stopping one fits the points
    // collected so far, before the trace is emptied.
    m_erMeasuring = on;
    if (on)
        clearErPoints();
    else
        fitErCircle();
    SlotClearData();
}

void SphereWidget::setFitSettings(float tolR, float tolP, bool stop, bool ellipse, bool dop)
{
    // Only the two tolerances are read, by fitErCircle when a measurement stops.
    m_tolR = tolR;
    m_tolP = tolP;
    m_fitStop = stop;
    m_fitEllipse = ellipse;
    m_fitDop = dop;
}

void SphereWidget::clearErPoints()
{
    QMutexLocker lock(&m_traceMutex);
    m_erPoints.clear();
    m_erPointsFullLogged = false;
    // With nothing counted as uploaded, the next paint writes the new points from the start of the
    // buffer; m_fitValid false hides the old circle.
    m_erPointsUploaded = 0;
    m_fitCirclePoints.clear();
    m_fitValid = false;
    m_fitUsedCount = 0;
    m_repaintNeeded = true;
}

int SphereWidget::erPointCount() const
{
    QMutexLocker lock(&m_traceMutex);
    return static_cast<int>(m_erPoints.size());
}

void SphereWidget::fitErCircle()
{
    QMutexLocker lock(&m_traceMutex);
    // The fit runs under the lock so that m_erPoints cannot grow while it is read.
    const CircleFit fit = fitPlaneCircle(m_erPoints, m_tolP, m_tolR);
    const int pointCount = static_cast<int>(m_erPoints.size());
    viewerLogInfo(QStringLiteral("拟合结果:%1, 总点数:%2, 使用点数:%3, 原因:%4")
                      .arg(fit.ok ? 1 : 0)
                      .arg(pointCount)
                      .arg(fit.usedCount)
                      .arg(fit.reason),
                  "CircleFitResult");
    // A failed fit keeps the previous centre, angle and count, so the signal then carries those
    // old values together with false.
    m_fitValid = fit.ok;
    if (fit.ok) {
        m_fitCentre = fit.centre;
        m_fitNormal = fit.normal;
        m_fitAngle = fit.angle;
        m_fitUsedCount = fit.usedCount;
        // The circle is computed once here; paintGL uploads it when it sees m_fitUploadPending.
        m_fitCirclePoints = makeCirclePoints(fit.centre, fit.r, fit.normal, kFitCirclePoints);
        m_fitUploadPending = true;
    }
    m_repaintNeeded = true;
    const QVector3D stokesCentre = toStokesOrder(m_fitCentre);
    // QMutex is not recursive, so the lock is released before the emit: a directly connected slot
    // may call erPointCount or another locking method.
    lock.unlock();
    Q_EMIT signalCircleFitterResult(m_fitValid, stokesCentre.x(), stokesCentre.y(), stokesCentre.z(),
                                    m_fitAngle, pointCount, m_fitUsedCount);
}

void SphereWidget::setExpandPending()
{
    m_expandPending = true;
}

void SphereWidget::updateIfChanged()
{
    // update() only schedules a paint; paintGL clears the flag again.
    if (m_repaintNeeded)
        update();
}

void SphereWidget::repaintOnShowAndHide(std::initializer_list<QWidget *> windows)
{
    for (QWidget *window : windows)
        window->installEventFilter(this);
}

bool SphereWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on unchanged, so the watched window still handles its own show or hide.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        requestRepaint();
    return QOpenGLWidget::eventFilter(watched, event);
}

int SphereWidget::traceLength() const
{
    QMutexLocker lock(&m_traceMutex);
    return m_trace.length();
}

int SphereWidget::traceCount() const
{
    QMutexLocker lock(&m_traceMutex);
    return m_trace.count();
}

int SphereWidget::traceSegments() const
{
    QMutexLocker lock(&m_traceMutex);
    return m_trace.segments();
}

void SphereWidget::SlotClearData()
{
    QMutexLocker lock(&m_traceMutex);
    m_trace.clear();
    m_repaintNeeded = true;
}

void SphereWidget::SlotSetPitchYaw(float pitch, float yaw)
{
    m_camera.setPitchYaw(pitch, yaw);
    updateCamera();
    update();
}

void SphereWidget::SlotZoomHome()
{
    m_camera.zoomHome();
    updateCamera();
    update();
}

void SphereWidget::SlotOpenView()
{
    m_camera.openView();
    updateCamera();
    update();
}

void SphereWidget::SlotSaveView()
{
    m_camera.saveView();
}

void SphereWidget::slotUpdateTraceSettings(int length, int lineSize, int dotSize)
{
    // The arrays hold the longest trace the settings offer, and no more.
    length = std::min(length, static_cast<int>(StokesTrace::kMaxLength));
    {
        QMutexLocker lock(&m_traceMutex);
        if (m_trace.setLength(length))
            m_traceBuffersStale = m_repaintNeeded = true;
    }
    // The sizes are read only by paintGL, so a change just asks for a repaint.
    if (lineSize != m_lineSize || dotSize != m_dotSize)
        m_repaintNeeded = true;
    m_lineSize = lineSize;
    m_dotSize = dotSize;
}

void SphereWidget::mousePressEvent(QMouseEvent *event)
{
    // This sets the drag reference only; the camera turns on the moves that follow.
    m_camera.press(event->pos().x(), event->pos().y());
    event->accept();
}

void SphereWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The release is accepted and changes nothing: the last move has already placed the camera.
    event->accept();
}

void SphereWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_camera.drag(event->pos().x(), event->pos().y());
    updateCamera();
    update();
    event->accept();
}

void SphereWidget::wheelEvent(QWheelEvent *event)
{
    m_camera.wheel(event->angleDelta().y());
    updateCamera();
    update();
    event->accept();
}

void SphereWidget::updateCamera()
{
    m_view = m_camera.view();
    m_camPos = m_camera.position();
    // The chained assignment sets both flags, so the next paint uploads the uniforms.
    m_cameraUploadPending = m_repaintNeeded = true;
}

// The projection goes up with the view: a new context (the widget moved to another
// window) gets initializeGL but no resizeGL while the size stays.
void SphereWidget::uploadCamera()
{
    // setUniformValue writes to the bound program, so each program is bound in turn and gets the
    // same three values.
    for (auto &each : m_programs) {
        each->bind();
        each->setUniformValue("view", m_view);
        each->setUniformValue("projection", m_projection);
        each->setUniformValue("camPos", m_camPos);
    }
    m_cameraUploadPending = false;
}

void SphereWidget::initializeGL()
{
    // When this fails, m_glReady stays false: resizeGL skips the viewport and paintGL draws
    // nothing.
    m_glReady = initializeOpenGLFunctions();
    if (!m_glReady) {
        viewerLogError("No OpenGL 3.3 core functions in this context, the sphere is not drawn", "Sphere");
        return;
    }
    // The context goes when the widget moves to another window (a new one follows,
    // with a new initializeGL) or at the end: the GL objects go with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SphereWidget::destroyGlObjects,
            Qt::UniqueConnection);

    glEnable(GL_BLEND);
    // Multisampling has an effect only when the format got samples; with the 0 samples given to a
    // software renderer it changes nothing.
    glEnable(GL_MULTISAMPLE);
    // Colour blends over what lies behind; the framebuffer's alpha stays 0.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);

    for (int i = 0; i < ProgramCount; ++i) {
        m_programs[i] = std::make_unique<QOpenGLShaderProgram>();
        const QString base = QStringLiteral(":/sphere/") + kProgramNames[i];
        buildShaderProgram(base + ".vert", base + ".frag", *m_programs[i]);
        if (i == CircleProgram) {
            program(CircleProgram).bind();
            // Uniforms stay in their program, so these are set once per context and not at each
            // paint.
            program(CircleProgram).setUniformValue("dirTextSize", QVector2D(std::sin(0.07f), std::sin(0.09f)));
        } else if (i == TextProgram) {
            program(TextProgram).bind();
            // Unit 0 matches the GL_TEXTURE0 that drawLabels activates.
            program(TextProgram).setUniformValue("texIdx", 0);
        }
    }

    for (int i = 0; i < kSphereLabelCount; ++i)
        m_labelTextures[i].reset(loadTexture(labelTexturePath(static_cast<SphereLabel>(i))));

    // The three position-only meshes use a 12-byte stride; the label patch adds two texture floats
    // at offset 12, for a stride of 5 floats, or 20 bytes.
    const int xyz = 3 * sizeof(float);
    loadMeshData(":/vertex/sphereVertex.data", ":/vertex/sphereIndices.data", m_meshes[SphereMesh]);
    setupMesh(m_meshes[SphereMesh], program(SphereProgram), xyz, {{0, 3, 0}});
    loadMeshData(":/vertex/dashedVertex.data", ":/vertex/dashedIndices.data", m_meshes[DashedMesh]);
    setupMesh(m_meshes[DashedMesh], program(CircleProgram), xyz, {{0, 3, 0}});
    loadMeshData(":/vertex/tagVertex.data", ":/vertex/tagIndices.data", m_meshes[TagMesh]);
    setupMesh(m_meshes[TagMesh], program(CircleProgram), xyz, {{0, 3, 0}});
    loadMeshData(":/vertex/directVertex.data", ":/vertex/directIndices.data", m_meshes[LabelMesh]);
    setupMesh(m_meshes[LabelMesh], program(TextProgram), 5 * sizeof(float), {{0, 3, 0}, {1, 2, xyz}});

    // The buffers are sized to the current trace length, and a non-empty trace is marked dirty, so
    // the new context receives it again.
    setupTraceBuffers();
    // Sized once for the most they hold; paintGL writes what they lack.
    setupPointBuffer(m_erVao, m_erBuffer, program(ErLineProgram), kMaxErPoints);
    // The extra slot holds the centre, after the 256 circle points.
    setupPointBuffer(m_fitVao, m_fitBuffer, program(FitCircleProgram), kFitCirclePoints + 1);
    {
        QMutexLocker lock(&m_traceMutex);
        // The new buffers are empty: the ER points go up again from the first, and a valid fit is
        // uploaded again.
        m_erPointsUploaded = 0;
        m_fitUploadPending = m_fitValid;
    }
    uploadCamera();
    glClearColor(39 / 255.0f, 40 / 255.0f, 45 / 255.0f, 0.0f);
    m_repaintNeeded = true;
}

void SphereWidget::resizeGL(int w, int h)
{
    m_projection.setToIdentity();
    // std::max keeps the aspect ratio finite when the height is 0: an 800 by 0 widget gets 800/1.
    m_projection.perspective(45.0f, static_cast<float>(w) / static_cast<float>(std::max(h, 1)), 0.1f, 100.0f);
    m_cameraUploadPending = m_repaintNeeded = true;
    if (m_glReady) {
        // The w and h are in device-independent pixels, while glViewport wants device pixels: 400
        // by 300 at a ratio of 2 gives 800 by 600.
        const qreal ratio = devicePixelRatioF();
        glViewport(0, 0, static_cast<GLsizei>(w * ratio), static_cast<GLsizei>(h * ratio));
    }
    // The flag makes each setExpandPending produce exactly one SigResize, on the first resize that
    // follows.
    if (m_expandPending) {
        m_expandPending = false;
        Q_EMIT SigResize();
    }
}

void SphereWidget::paintGL()
{
    // The flag is cleared before drawing, so a point that arrives during this paint sets it again
    // and is kept for the next tick.
    m_repaintNeeded = false;
    // This counts every call, including those where GL is not ready.
    ++m_paintCount;
    if (!m_glReady)
        return;
    if (m_cameraUploadPending)
        uploadCamera();
    // No depth test is enabled, so each draw lies over the earlier ones in this order: sphere,
    // grid, labels, ER layer, and the trace on top.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    program(SphereProgram).bind();
    drawMesh(m_meshes[SphereMesh], GL_TRIANGLES);

    program(CircleProgram).bind();
    // glLineWidth is shared state that the trace and ER draws also change, so each line draw sets
    // its own width.
    glLineWidth(0.8f);
    drawMesh(m_meshes[DashedMesh], GL_LINES);
    glLineWidth(1.2f);
    drawMesh(m_meshes[TagMesh], GL_LINES);

    drawLabels();
    if (m_erMode)
        drawErLayer();
    // While an extinction-ratio measurement runs only its points are shown.
    if (!m_erMode || !m_erMeasuring)
        drawTrace();
}

void SphereWidget::buildShaderProgram(const QString &vertexPath, const QString &fragmentPath,
                                      QOpenGLShaderProgram &shaderProgram)
{
    const QString name = QFileInfo(vertexPath).baseName();
    // Each step only logs a failure and continues; the log names the program by the file's base
    // name, for example "sphere" for ":/sphere/sphere.vert".
    if (!shaderProgram.addShaderFromSourceFile(QOpenGLShader::Vertex, vertexPath))
        qDebug().noquote() << QStringLiteral("compiler %1 vertex error").arg(name) << shaderProgram.log();
    if (!shaderProgram.addShaderFromSourceFile(QOpenGLShader::Fragment, fragmentPath))
        qDebug().noquote() << QStringLiteral("compiler %1 fragment error").arg(name) << shaderProgram.log();
    if (!shaderProgram.link())
        qDebug().noquote() << QStringLiteral("link %1 shaderprogram error").arg(name) << shaderProgram.log();
}

QOpenGLTexture *SphereWidget::loadTexture(const QString &path)
{
    QImage image(path);
    if (image.isNull()) {
        qDebug().noquote() << "Failed to load texture" << path;
        // A transparent texel, so that the missing label leaves no dark patch.
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    // GL's rows run bottom-up.
    auto *texture = new QOpenGLTexture(image.mirrored(), QOpenGLTexture::DontGenerateMipMaps);
    texture->setWrapMode(QOpenGLTexture::ClampToBorder);
    // There are no mipmaps: shrinking picks the nearest texel and enlarging blends.
    texture->setMinificationFilter(QOpenGLTexture::Nearest);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    return texture;
}

void SphereWidget::loadMeshData(const QString &vertexPath, const QString &indexPath, MeshBuffers &mesh)
{
    QFile vertexFile(vertexPath);
    mesh.vertexBytes = vertexFile.open(QIODevice::ReadOnly) ? vertexFile.readAll() : QByteArray();
    QFile indexFile(indexPath);
    mesh.indexBytes = indexFile.open(QIODevice::ReadOnly) ? indexFile.readAll() : QByteArray();
    // Indices are 32-bit, drawn as GL_UNSIGNED_INT, so 600 bytes make 150 indices; a missing file
    // gives empty data and 0 indices, and the mesh then draws nothing.
    mesh.indexCount = mesh.indexBytes.size() / 4;
}

void SphereWidget::setupMesh(MeshBuffers &mesh, QOpenGLShaderProgram &shaderProgram, int stride,
                             std::initializer_list<MeshAttribute> attributes)
{
    mesh.vao.create();
    mesh.vao.bind();
    mesh.vertexBuffer.create();
    mesh.vertexBuffer.bind();
    // The attribute pointers set below record the vertex buffer that is bound at this moment.
    mesh.vertexBuffer.allocate(mesh.vertexBytes.constData(), mesh.vertexBytes.size());
    for (const MeshAttribute &attribute : attributes) {
        // For the label patch: location 0 takes 3 floats at offset 0 and location 1 takes 2 floats
        // at offset 12, both with a stride of 20.
        shaderProgram.setAttributeBuffer(attribute.location, GL_FLOAT, attribute.offset,
                                         attribute.tupleSize, stride);
        shaderProgram.enableAttributeArray(attribute.location);
    }
    mesh.vertexBuffer.release();
    // Bound while the array object is: it records the index buffer.
    mesh.indexBuffer.create();
    mesh.indexBuffer.bind();
    mesh.indexBuffer.allocate(mesh.indexBytes.constData(), mesh.indexBytes.size());
    mesh.vao.release();
}

void SphereWidget::setupTraceBuffers()
{
    QOpenGLShaderProgram &stkline = program(StkLineProgram);
    m_traceVao.create();
    m_traceVao.bind();
    int location = 0;
    // Positions feed location 0 and colours location 1, each as tightly packed float triples in a
    // separate buffer.
    for (QOpenGLBuffer *buffer : {&m_tracePositions, &m_traceColours}) {
        buffer->create();
        buffer->setUsagePattern(QOpenGLBuffer::DynamicDraw);
        buffer->bind();
        stkline.setAttributeBuffer(location, GL_FLOAT, 0, 3, kPointBytes);
        stkline.enableAttributeArray(location);
        buffer->release();
        ++location;
    }
    // The pairs buffer is only created here; allocateTraceBuffers binds and fills it while the VAO
    // is bound, so the VAO records it.
    m_tracePairs.create();
    m_traceVao.release();
    allocateTraceBuffers();
}

void SphereWidget::setupPointBuffer(QOpenGLVertexArrayObject &vao, QOpenGLBuffer &buffer,
                                    QOpenGLShaderProgram &shaderProgram, int capacity)
{
    vao.create();
    vao.bind();
    buffer.create();
    buffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    buffer.bind();
    buffer.allocate(capacity * kPointBytes);
    shaderProgram.setAttributeBuffer(0, GL_FLOAT, 0, 3, kPointBytes);
    shaderProgram.enableAttributeArray(0);
    buffer.release();
    vao.release();
}

void SphereWidget::allocateTraceBuffers()
{
    // A trace of length L has at most L-1 segments: at 200, each point buffer is 2400 bytes and
    // the pairs buffer 199 × 8 = 1592 bytes, filled from m_trace.pairs().
    const int length = m_trace.length();
    for (QOpenGLBuffer *buffer : {&m_tracePositions, &m_traceColours}) {
        buffer->bind();
        buffer->allocate(length * kPointBytes);
        buffer->release();
    }
    m_traceVao.bind();
    m_tracePairs.bind();
    m_tracePairs.allocate(m_trace.pairs(), (length - 1) * kPairBytes);
    m_traceVao.release();
    // The new storage holds nothing yet: whatever is live goes up again.
    if (m_trace.count() > 0)
        m_trace.markDirty();
}

void SphereWidget::drawMesh(MeshBuffers &mesh, GLenum mode)
{
    mesh.vao.bind();
    // A null offset means the indices come from the start of the index buffer that the VAO
    // recorded.
    glDrawElements(mode, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    mesh.vao.release();
}

void SphereWidget::drawLabels()
{
    QOpenGLShaderProgram &text = program(TextProgram);
    MeshBuffers &patch = m_meshes[LabelMesh];
    text.bind();
    patch.vao.bind();
    glActiveTexture(GL_TEXTURE0);
    // The same patch is drawn six times, each with its own texture and model matrix.
    for (SphereLabel label : labelDrawOrder(m_camPos)) {
        const int i = static_cast<int>(label);
        m_labelTextures[i]->bind();
        text.setUniformValue("model", m_labelModels[i]);
        glDrawElements(GL_TRIANGLES, patch.indexCount, GL_UNSIGNED_INT, nullptr);
        m_labelTextures[i]->release();
    }
    patch.vao.release();
}

void SphereWidget::drawTrace()
{
    QOpenGLShaderProgram &stkline = program(StkLineProgram);
    stkline.bind();
    QMutexLocker lock(&m_traceMutex);
    // The reallocation happens under the lock because setLength changes the trace from the slot.
    if (m_traceBuffersStale) {
        allocateTraceBuffers();
        m_traceBuffersStale = false;
    }
    if (m_trace.isDirty()) {
        // Only the live points are written, from offset 0 of each buffer: 150 points make 1800
        // bytes.
        const int bytes = m_trace.count() * kPointBytes;
        m_tracePositions.bind();
        m_tracePositions.write(0, m_trace.livePositions(), bytes);
        m_traceColours.bind();
        m_traceColours.write(0, m_trace.liveColours(), bytes);
        m_traceColours.release();
        m_trace.markUploaded();
    }
    m_traceVao.bind();
    if (m_lineSize > 0) {
        stkline.setUniformValue("stkColor", QVector3D(0, 0, 0.95f));
        glLineWidth(static_cast<GLfloat>(m_lineSize));
        // Each segment takes two indices from the pairs buffer.
        glDrawElements(GL_LINES, 2 * m_trace.segments(), GL_UNSIGNED_INT, nullptr);
    }
    if (m_dotSize > 0) {
        // In each point's DOP colour, lit per dot. Each dot is drawn once, straight from
        // the window (through the pairs every inner one went twice, at twice the cost);
        // a lone first point, joined to nothing, is not drawn.
        program(StkDotProgram).bind();
        glPointSize(static_cast<GLfloat>(m_dotSize));
        // The dot program reads the same VAO, and through it the positions at location 0 and the
        // colours at location 1.
        glDrawArrays(GL_POINTS, 0, m_trace.segments() > 0 ? m_trace.count() : 0);
    }
    m_traceVao.release();
}

// The fit buffer holds the circle and, after it, the centre; it changes only with a new fit.
void SphereWidget::uploadFit()
{
    m_fitBuffer.bind();
    m_fitBuffer.write(0, m_fitCirclePoints.data(), kFitCirclePoints * kPointBytes);
    m_fitBuffer.write(kFitCirclePoints * kPointBytes, &m_fitCentre, kPointBytes);
    m_fitBuffer.release();
    m_fitUploadPending = false;
}

// Points are only ever appended (or all cleared): only those added since the last paint go up.
void SphereWidget::uploadNewErPoints()
{
    const int count = static_cast<int>(m_erPoints.size());
    if (count <= m_erPointsUploaded)
        return;
    m_erBuffer.bind();
    m_erBuffer.write(m_erPointsUploaded * kPointBytes, m_erPoints.data() + m_erPointsUploaded,
                     (count - m_erPointsUploaded) * kPointBytes);
    m_erBuffer.release();
    m_erPointsUploaded = count;
}

void SphereWidget::drawErLayer()
{
    static_assert(sizeof(QVector3D) == kPointBytes, "points go to GL as they lie in memory");
    QMutexLocker lock(&m_traceMutex);
    // The circle appears only once a measurement has stopped with a successful fit.
    if (!m_erMeasuring && m_fitValid) {
        if (m_fitUploadPending)
            uploadFit();
        QOpenGLShaderProgram &fitcircle = program(FitCircleProgram);
        fitcircle.bind();
        fitcircle.setUniformValue("erColor", QVector3D(0, 0, 0));
        m_fitVao.bind();
        glLineWidth(8);
        // The first 256 vertices form the loop, and vertex 256 is the centre dot.
        glDrawArrays(GL_LINE_LOOP, 0, kFitCirclePoints);
        glPointSize(8);
        glDrawArrays(GL_POINTS, kFitCirclePoints, 1);
        m_fitVao.release();
    }
    if (m_erPoints.empty())
        return;
    // The new points go up before the draw, so the count below covers the whole array.
    uploadNewErPoints();
    const GLsizei count = static_cast<GLsizei>(m_erPoints.size());
    QOpenGLShaderProgram &erline = program(ErLineProgram);
    erline.bind();
    erline.setUniformValue("erColor", QVector3D(246 / 255.0f, 246 / 255.0f, 0));
    m_erVao.bind();
    // The collected points use the trace's dot and line sizes, and a size of 0 skips that part.
    if (m_dotSize > 0) {
        glPointSize(static_cast<GLfloat>(m_dotSize));
        glDrawArrays(GL_POINTS, 0, count);
    }
    if (m_lineSize > 0) {
        glLineWidth(static_cast<GLfloat>(m_lineSize));
        glDrawArrays(GL_LINE_STRIP, 0, count);
    }
    m_erVao.release();
}

void SphereWidget::destroyGlObjects()
{
    m_glReady = false;
    // A null first program means nothing was made (initializeGL failed) or a previous call already
    // cleaned up, so a second call does nothing.
    if (!m_programs[0])
        return;
    // Called with the context about to go, or from the destructor: either way the
    // context still exists and is made current for the deletes.
    makeCurrent();
    for (MeshBuffers &mesh : m_meshes) {
        mesh.vao.destroy();
        mesh.vertexBuffer.destroy();
        mesh.indexBuffer.destroy();
    }
    m_traceVao.destroy();
    m_tracePositions.destroy();
    m_traceColours.destroy();
    m_tracePairs.destroy();
    m_erVao.destroy();
    m_erBuffer.destroy();
    m_fitVao.destroy();
    m_fitBuffer.destroy();
    for (auto &texture : m_labelTextures)
        texture.reset();
    for (auto &each : m_programs)
        each.reset();
    doneCurrent();
}
