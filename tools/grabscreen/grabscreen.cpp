// Saves a picture of the whole X screen: `grabscreen out.png`. For looking at the
// programs under Xvfb, and for tests that check colours of another process's window.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: grabscreen FILE.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "grabscreen: could not grab or save the screen\n");
        return 1;
    }
    return 0;
}
