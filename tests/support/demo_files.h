#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files the demo clinic stores: recordings and documents made here, the same
// for every run (seeded), so a test can rely on their shape.
namespace DemoFiles {

inline constexpr int kEegSampleRate = 256;

// A filtered EEG recording: a header and `seconds` × 256 rows of
// "seconds,F7,Fp1,Fp2,F8" in microvolts.
QByteArray eegCsv(int seconds, quint32 seed);

// The stimulation log of one session at `milliamperes`: a header and
// "seconds,elapsed,expected µA,actual µA" rows, with a 30-second ramp up and
// down. The headband logs faster at a higher current, and the current chart
// reads the log by the same table: 100, 200, 300 or 400 rows a minute at 0.5,
// 1.0, 1.5 or 2.0 mA, 100 at any other current.
QByteArray currentCsv(double milliamperes, int minutes, quint32 seed);

// A cognitive task's output: trial rows when raw, else one summary row.
QByteArray taskCsv(const QString& taskTitle, bool raw, int trials, quint32 seed);

// A small valid PDF of one A4 page with a title and lines of text.
QByteArray pdf(const QString& title, const QStringList& lines);
// A small valid PDF of one A4 page per title, each page showing its title.
QByteArray pdfPages(const QStringList& titles);

}  // namespace DemoFiles
