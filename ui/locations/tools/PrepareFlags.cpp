// Prepares the country flags the lists show, at build time: each two-letter picture of SOURCE
// (us.png) cut to its opaque part and scaled to the lists' size, into DESTINATION under its
// upper-case code (US.png). The program then reads small pictures rather than decoding the
// package's 320 × 240 ones as the list opens.
//
//   tavrin-prepare-flags SOURCE DESTINATION
#include <QDir>
#include <QImageReader>
#include <QRegularExpression>
#include <cstdio>

#include "facetta/FlagPicture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrin-prepare-flags SOURCE DESTINATION\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir destination(QString::fromLocal8Bit(argv[2]));
    if (!destination.mkpath(".")) {
        std::fprintf(stderr, "tavrin-prepare-flags: cannot make %s\n", argv[2]);
        return 1;
    }
    static const QRegularExpression twoLetters(QStringLiteral("^[a-z][a-z]\\.png$"));
    int prepared = 0;
    for (const QString& name : source.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (!twoLetters.match(name).hasMatch()) continue;  // regions and the earth are left out
        const QImage flag = facetta::flagPicture(QImageReader(source.filePath(name)).read());
        const QString target = destination.filePath(name.left(2).toUpper() + QStringLiteral(".png"));
        if (flag.isNull() || !flag.save(target, "PNG")) {
            std::fprintf(stderr, "tavrin-prepare-flags: %s cannot be prepared\n",
                         qPrintable(source.filePath(name)));
            return 1;
        }
        ++prepared;
    }
    if (prepared == 0) {
        std::fprintf(stderr,
                     "tavrin-prepare-flags: no flags in %s: install iso-flags-png-320x240 (scripts/setup)\n",
                     argv[1]);
        return 1;
    }
    return 0;
}
