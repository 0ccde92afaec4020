// Renders the program's SVG icon into a square PNG of the given size, for the icon theme's
// fixed-size folders: RenderIcon <in.svg> <size> <out.png>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: RenderIcon <in.svg> <size> <out.png>\n");
        return 2;
    }
    QSvgRenderer Svg(QString::fromLocal8Bit(argv[1]));
    const int Size = QByteArray(argv[2]).toInt();
    if (!Svg.isValid() || Size <= 0) {
        std::fprintf(stderr, "RenderIcon: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter P(&Image);
        P.setRenderHint(QPainter::Antialiasing);
        Svg.render(&P);
    }
    return Image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
