#include "app/LogoPicture.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvelle::app {

namespace {

// Kinds of picture a logo comes as; anything else stays unread.
bool takenFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "gif", "webp", "svg"};
    return formats.contains(format);
}

// The elements of an SVG as a tree, with the element each `use` draws again.
struct SvgTree {
    struct Element {
        std::vector<int> children;
        QString uses;  // the id a `use` refers to
    };
    std::vector<Element> elements;
    QHash<QString, int> ids;

    // How many elements `e` draws, counting everything a use draws again, and how deep they go; why not,
    // past the bounds or in a use of itself. Each element is weighed once; the bound on nesting bounds the
    // recursion.
    struct Weight {
        qint64 shapes = 0;
        int depth = 0;
    };
    std::expected<Weight, QString> weigh(int e, int depth) {
        const auto tooDeep = std::unexpected(QStringLiteral("an SVG nested too deep"));
        if (weights.size() < elements.size()) weights.resize(elements.size()), visiting.resize(elements.size());
        if (depth > LogoPicture::maxNesting) return tooDeep;
        if (weights[e]) return depth + weights[e]->depth > LogoPicture::maxNesting ? tooDeep : std::expected<Weight, QString>(*weights[e]);
        if (visiting[e]) return std::unexpected(QStringLiteral("an SVG that uses itself"));
        visiting[e] = true;
        Weight w{1, 1};
        std::vector<int> drawn = elements[e].children;
        if (const auto it = ids.constFind(elements[e].uses); !elements[e].uses.isEmpty() && it != ids.cend()) drawn.push_back(*it);
        for (const int d : drawn) {
            const auto inner = weigh(d, depth + 1);
            if (!inner) return inner;
            w.shapes += inner->shapes;
            w.depth = std::max(w.depth, inner->depth + 1);
            if (w.shapes > LogoPicture::maxShapes) return std::unexpected(tooMany());
        }
        visiting[e] = false;
        weights[e] = w;
        return w;
    }
    static QString tooMany() { return QStringLiteral("an SVG of more than %1 shapes").arg(LogoPicture::maxShapes); }

private:
    std::vector<std::optional<Weight>> weights;
    std::vector<bool> visiting;
};

// Why an SVG is not drawn, if it is not. The renderer decodes pictures embedded in `image` elements and
// reads the local files they name, whatever their size, while it reads the document's outer size; and
// its work grows with every element it draws, a `use` drawing its element again (uses of uses multiply).
// So an SVG is read here first, as plain XML, and taken only when it draws with shapes and text alone
// (no picture element in any namespace, no reference outside the document, no document type and so no
// entities of its own), and with a bounded number of them.
std::optional<QString> svgRefusal(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    SvgTree tree;
    std::vector<int> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD: return QStringLiteral("an SVG with a document type");
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name.compare(u"image", Qt::CaseInsensitive) == 0 || name.compare(u"feImage", Qt::CaseInsensitive) == 0)
                return QStringLiteral("an SVG with a picture in it");
            if (tree.elements.size() >= LogoPicture::maxShapes) return SvgTree::tooMany();
            if (open.size() >= LogoPicture::maxNesting) return QStringLiteral("an SVG nested too deep");
            const int e = int(tree.elements.size());
            tree.elements.emplace_back();
            if (!open.empty()) tree.elements[open.back()].children.push_back(e);
            open.push_back(e);
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                if (a.name().compare(u"href", Qt::CaseInsensitive) == 0) {
                    const QStringView target = a.value().trimmed();
                    if (!target.startsWith(u'#')) return QStringLiteral("an SVG that refers outside itself");
                    if (name == u"use") tree.elements[e].uses = target.mid(1).toString();
                } else if (a.name() == u"id" && a.prefix().isEmpty()) {
                    tree.ids.insert(a.value().toString(), e);  // the renderer keeps the first of the same id
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        default: break;
        }
    }
    if (xml.hasError()) return QStringLiteral("a broken picture (%1)").arg(xml.errorString());
    if (!tree.elements.empty())
        if (const auto weight = tree.weigh(0, 1); !weight) return weight.error();
    return std::nullopt;
}

QSize fitted(const QSize& size) {
    if (size.width() <= LogoPicture::drawnSide && size.height() <= LogoPicture::drawnSide) return size;
    return size.scaled(LogoPicture::drawnSide, LogoPicture::drawnSide, Qt::KeepAspectRatio).expandedTo({1, 1});
}

}  // namespace

std::expected<QImage, QString> LogoPicture::draw(const QByteArray& bytes) {
    if (bytes.size() > maxBytes) return std::unexpected(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return std::unexpected(QStringLiteral("not a picture"));
    const QByteArray format = reader.format();
    if (!takenFormat(format)) return std::unexpected(QStringLiteral("a picture of kind %1").arg(QString::fromLatin1(format)));
    if (format == "svg")
        if (const auto refused = svgRefusal(bytes)) return std::unexpected(*refused);
    const QSize size = reader.size();
    if (size.isEmpty()) return std::unexpected(QStringLiteral("a picture without a size"));
    if (size.width() > maxSide || size.height() > maxSide)
        return std::unexpected(QStringLiteral("a picture of %1 × %2").arg(size.width()).arg(size.height()));
    QImage image;
    if (format == "svg") {
        // Drawn at the size it is shown at: the work of filling grows with the pixels.
        QSvgRenderer svg(bytes);
        if (!svg.isValid()) return std::unexpected(QStringLiteral("a broken picture"));
        image = QImage(fitted(size), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
    } else {
        reader.setScaledSize(fitted(size));
        image = reader.read();
        if (image.isNull()) return std::unexpected(QStringLiteral("a broken picture (%1)").arg(reader.errorString()));
    }
    image.setDevicePixelRatio(1);
    return image;
}

QByteArray LogoPicture::encode(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray written = QByteArray::number(pixels.width()) + ' ' + QByteArray::number(pixels.height()) + '\n';
    for (int y = 0; y < pixels.height(); ++y)
        written.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    return written;
}

std::expected<QImage, QString> LogoPicture::decode(const QByteArray& written) {
    const qsizetype end = written.indexOf('\n');
    const QList<QByteArray> sides = written.left(std::max<qsizetype>(end, 0)).split(' ');
    bool wide = false, high = false;
    const int width = sides.size() == 2 ? sides[0].toInt(&wide) : 0, height = sides.size() == 2 ? sides[1].toInt(&high) : 0;
    if (end < 0 || !wide || !high || width < 1 || height < 1 || width > drawnSide || height > drawnSide ||
        written.size() - end - 1 != qsizetype(width) * height * 4)
        return std::unexpected(QStringLiteral("not drawn"));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::copy_n(written.constData() + end + 1 + qsizetype(y) * width * 4, qsizetype(width) * 4, reinterpret_cast<char*>(image.scanLine(y)));
    image.setDevicePixelRatio(1);
    return image;
}

}  // namespace orvelle::app
