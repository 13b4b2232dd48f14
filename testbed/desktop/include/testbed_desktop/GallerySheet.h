#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <vector>

namespace testbed_desktop {

// Labelled pictures laid out in rows, each on a checkerboard, rendered at device pixel ratio 2 and
// written as one PNG under the gallery folder
// ($TAVRIN_GALLERY_DIR, else "gallery" in the working folder), for a person to look at.
class GallerySheet {
public:
    explicit GallerySheet(int columns = 4) : columns_(columns) {}

    void add(const QString& label, const QImage& picture);
    QImage render() const;
    // Writes <gallery>/<relative> and gives the file's path; an empty path when it failed.
    std::filesystem::path write(const std::filesystem::path& relative) const;

    static std::filesystem::path galleryFolder();

private:
    struct Cell {
        QString label;
        QImage picture;
    };
    int columns_;
    std::vector<Cell> cells_;
};

}  // namespace testbed_desktop
