#pragma once

// The long session both session benchmarks work on: 200 images, each with a
// note, two marks, hidden secrets and about 1 KB of read text, plus 20 notes
// without a screenshot.
#include "secrets/SecretFinding.h"
#include "session/Session.h"

namespace tolvan::bench {

inline Session longSession()
{
    const QDateTime start(QDate(2026, 3, 5), QTime(8, 37), Qt::UTC);
    Session session{.id = QStringLiteral("2026-03-05_1407"), .createdAt = start, .project = QStringLiteral("shop")};
    QString ocr;
    while (ocr.size() < 1000)
        ocr += QStringLiteral("Total: 42.00 EUR  Checkout `step` 3 of 4  Ship to: 221B Baker Street\n");
    for (qint64 index = 1; index <= 200; ++index) {
        SessionEntry entry;
        entry.index = index;
        entry.file = SessionEntry::fileName(index, QStringLiteral("webp"));
        entry.capturedAt = start.addSecs(index * 20);
        entry.app = QStringLiteral("Firefox");
        entry.windowTitle = QStringLiteral("Cart / Checkout — Shop");
        entry.pixelWidth = 1568;
        entry.pixelHeight = 980;
        entry.sourceScale = 1.25;
        entry.tokens = 1960;
        entry.area = index % 3 + 1;
        entry.note = QStringLiteral("Make the button bigger and move it next to the total, like on the mock-up.");
        MarkShape box{.number = 1, .kind = QStringLiteral("box"), .x = 30, .y = 20};
        box.width = 120;
        box.height = 40;
        box.element = ElementInfo{QStringLiteral("button"), QStringLiteral("Pay now"), QStringLiteral("pay"),
                                  QStringLiteral("btn btn-primary")};
        MarkShape point{.number = 2, .kind = QStringLiteral("point"), .x = 400, .y = 310};
        point.badgeX = 440;
        point.badgeY = 360;
        entry.markShapes = QList<MarkShape>{box, point};
        entry.marks = QList<qint64>{1, 2};
        entry.hidden = QList<QString>{SecretFinding::toString(SecretFinding::Kind::apiKey),
                                      SecretFinding::toString(SecretFinding::Kind::password),
                                      SecretFinding::toString(SecretFinding::Kind::apiKey)};
        entry.covered = 1;
        entry.text = ocr;
        session.entries.append(entry);
    }
    session.notes = QList<TextNote>{};
    for (qint64 number = 1; number <= 20; ++number)
        session.notes->append(TextNote{.number = number,
                                       .createdAt = start.addSecs(number * 200),
                                       .app = QStringLiteral("Firefox"),
                                       .afterImage = number * 10,
                                       .text = QStringLiteral("Also check the footer on the small screen.")});
    return session;
}

} // namespace tolvan::bench
