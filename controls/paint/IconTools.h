#pragma once

#include <QImage>

class QPainter;

// An icon whose width and height are those of its actual bitmap.
class THiResIcon
{
public:
    // The system's large-icon size, reported until the icon gets a picture.
    static constexpr int LargeIconSize = 32;

    THiResIcon() = default;
    explicit THiResIcon(QImage image) { SetImage(std::move(image)); }

    void SetImage(QImage image);
    const QImage& Image() const { return fImage; }
    bool Empty() const { return fImage.isNull(); }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    // Draws the icon at (X, Y) at its own size.
    void Draw(QPainter& painter, int x, int y) const;

private:
    QImage fImage;
    int fWidth = LargeIconSize;
    int fHeight = LargeIconSize;
};
