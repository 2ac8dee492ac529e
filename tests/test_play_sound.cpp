// Sound playback: asynchronous, one sound at a time, the default sound for a
// file that cannot be played. The test machines have no audio device, so these
// tests also show that playback without one neither blocks nor fails.

#include "app/test_hooks.h"
#include "controls/play_sound.h"
#include "support/files.h"
#include "support/patience.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A mono 16-bit PCM .wav of a quiet tone, the given length.
void WriteWav(const QString& path, double seconds, int rate = 22050)
{
    const quint32 frames = quint32(seconds * rate);
    QByteArray pcm;
    {
        QDataStream out(&pcm, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        for (quint32 i = 0; i < frames; ++i)
            out << qint16(2000 * std::sin(2 * M_PI * 440.0 * i / rate));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
}

struct WavInfo {
    bool ok = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    double seconds = 0;
};

// Reads the "fmt " and "data" chunks of a RIFF/WAVE file.
WavInfo ReadWavInfo(const QString& path)
{
    WavInfo info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return info;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || all.left(4) != "RIFF" || all.mid(8, 4) != "WAVE")
        return info;
    auto u16 = [&](qsizetype at) { return int(quint8(all[at]) | quint8(all[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    qsizetype at = 12;
    quint32 dataSize = 0;
    bool haveFmt = false, haveData = false;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && size >= 16 && at + 24 <= all.size()) {
            info.format = u16(at + 8);
            info.channels = u16(at + 10);
            info.rate = int(u32(at + 12));
            info.bits = u16(at + 22);
            haveFmt = true;
        } else if (id == "data") {
            dataSize = size;
            haveData = at + 8 + qsizetype(size) <= all.size();
        }
        at += 8 + size + (size & 1);
    }
    if (haveFmt && haveData && info.rate > 0 && info.channels > 0 && info.bits > 0) {
        info.ok = true;
        info.seconds = double(dataSize) / (info.rate * info.channels * (info.bits / 8));
    }
    return info;
}

} // namespace

class TestPlaySound : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_long;  // five seconds: far longer than any test step
    QString m_other; // a second playable file

private slots:
    void initTestCase();
    void init();

    void returnsBeforeTheSoundEnds();
    void secondSoundCutsOffTheFirst();
    void sameSoundAgainRestarts();
    void missingFilePlaysDefaultSound_data();
    void missingFilePlaysDefaultSound();
    void brokenFilePlaysDefaultSound();
    void backslashPathFindsTheFile();
    void programSounds_data();
    void programSounds();
};

void TestPlaySound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_long = m_dir.filePath("long.wav");
    m_other = m_dir.filePath("other.wav");
    WriteWav(m_long, 5.0);
    WriteWav(m_other, 2.0);
}

void TestPlaySound::init() { ResetSoundRequestsForTests(); }

void TestPlaySound::returnsBeforeTheSoundEnds()
{
    PlaySound(m_long);
    // Back here while the five-second sound is still under way: had the call
    // waited for the end, the effect would no longer be playing.
    QSoundEffect* effect = SoundEffectForTests();
    QVERIFY(effect);
    QCOMPARE(effect->source(), QUrl::fromLocalFile(m_long));
    QVERIFY(effect->isPlaying());
    QCOMPARE(LastSoundRequested(), m_long);
    QCOMPARE(SoundRequestCount(), 1);
    QCOMPARE(DefaultSoundCount(), 0);

    // Loading finishes in the background, with or without an audio device; on a busy
    // machine (the whole suite in parallel) that can take a while.
    QTRY_VERIFY_WITH_TIMEOUT(effect->status() != QSoundEffect::Loading, kPatienceMs);
    QCOMPARE(effect->status(), QSoundEffect::Ready);
    QCOMPARE(DefaultSoundCount(), 0);
}

void TestPlaySound::secondSoundCutsOffTheFirst()
{
    PlaySound(m_long);
    QSoundEffect* first = SoundEffectForTests();
    QVERIFY(first);
    PlaySound(m_other);

    // One effect plays everything, so the first sound has nowhere left to play.
    QCOMPARE(SoundEffectForTests(), first);
    QCOMPARE(qApp->findChildren<QSoundEffect*>().size(), 1);
    QCOMPARE(first->source(), QUrl::fromLocalFile(m_other));
    QVERIFY(first->isPlaying());
    QCOMPARE(LastSoundRequested(), m_other);
    QCOMPARE(SoundRequestCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(first->status() != QSoundEffect::Loading, kPatienceMs);
    QCOMPARE(first->status(), QSoundEffect::Ready);
    QCOMPARE(DefaultSoundCount(), 0);
}

void TestPlaySound::sameSoundAgainRestarts()
{
    PlaySound(m_other);
    QSoundEffect* effect = SoundEffectForTests();
    QVERIFY(effect);
    QTRY_VERIFY_WITH_TIMEOUT(effect->status() == QSoundEffect::Ready, kPatienceMs);
    effect->stop(); // as if it had ended

    PlaySound(m_other);
    QVERIFY(effect->isPlaying());
    QCOMPARE(SoundRequestCount(), 2);
    QCOMPARE(DefaultSoundCount(), 0);
}

void TestPlaySound::missingFilePlaysDefaultSound_data()
{
    QTest::addColumn<QString>("path"); // "{dir}" stands for the fixture folder

    QTest::newRow("missing file") << "{dir}/nothing.wav";
    QTest::newRow("missing folder") << "{dir}/nofolder/finished.wav";
    QTest::newRow("a folder") << "{dir}";
    QTest::newRow("empty path") << "";
}

void TestPlaySound::missingFilePlaysDefaultSound()
{
    QFETCH(QString, path);
    path.replace("{dir}", m_dir.path());

    PlaySound(m_long);
    QSoundEffect* effect = SoundEffectForTests();
    QVERIFY(effect);
    QVERIFY(effect->isPlaying());

    PlaySound(path);
    QCOMPARE(DefaultSoundCount(), 1);
    QVERIFY(!effect->isPlaying()); // the default sound cut the long one off
    QCOMPARE(LastSoundRequested(), path);
    QCOMPARE(SoundRequestCount(), 2);
}

void TestPlaySound::brokenFilePlaysDefaultSound()
{
    const QString broken = m_dir.filePath("broken.wav");
    QVERIFY(WriteFile(broken, QByteArray("RIFF\x10\0\0\0WAVEjunk and more junk", 28)));
    PlaySound(broken);
    QCOMPARE(LastSoundRequested(), broken);
    QTRY_COMPARE_WITH_TIMEOUT(DefaultSoundCount(), 1, kPatienceMs);

    // Asked again, it is tried again and fails again.
    PlaySound(broken);
    QTRY_COMPARE_WITH_TIMEOUT(DefaultSoundCount(), 2, kPatienceMs);

    // A good file afterwards plays normally.
    PlaySound(m_other);
    QSoundEffect* effect = SoundEffectForTests();
    QVERIFY(effect->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(effect->status() == QSoundEffect::Ready, kPatienceMs);
    QCOMPARE(DefaultSoundCount(), 2);
}

void TestPlaySound::backslashPathFindsTheFile()
{
    QVERIFY(QDir(m_dir.path()).mkpath("sounds"));
    WriteWav(m_dir.filePath("sounds/chime.wav"), 0.3);
    const QString asked = m_dir.path() + "\\sounds\\chime.wav";

    PlaySound(asked);
    QCOMPARE(LastSoundRequested(), asked);
    QCOMPARE(DefaultSoundCount(), 0);
    QCOMPARE(SoundEffectForTests()->source(), QUrl::fromLocalFile(m_dir.filePath("sounds/chime.wav")));
}

void TestPlaySound::programSounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("next site") << "nextsearch.wav";
    QTest::newRow("link found") << "foundemail.wav";
    QTest::newRow("finished") << "finished.wav";
}

// The sounds shipped with the program are short mono 16-bit files that load.
void TestPlaySound::programSounds()
{
    QFETCH(QString, name);
    const QString path = QFINDTESTDATA("../resources/sounds/" + name);
    QVERIFY2(!path.isEmpty(), qPrintable(name));

    const WavInfo info = ReadWavInfo(path);
    QVERIFY(info.ok);
    QCOMPARE(info.format, 1); // PCM
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.bits, 16);
    QCOMPARE(info.rate, 22050);
    QVERIFY2(info.seconds >= 0.2 && info.seconds <= 0.6, qPrintable(QString::number(info.seconds)));

    PlaySound(path);
    QSoundEffect* effect = SoundEffectForTests();
    QTRY_VERIFY_WITH_TIMEOUT(effect->status() != QSoundEffect::Loading, kPatienceMs);
    QCOMPARE(effect->status(), QSoundEffect::Ready);
    QCOMPARE(DefaultSoundCount(), 0);

    // Each sound is its own.
    for (const char* other : {"nextsearch.wav", "foundemail.wav", "finished.wav"}) {
        if (name == QLatin1String(other))
            continue;
        QFile a(path), b(QFINDTESTDATA(QStringLiteral("../resources/sounds/") + other));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() != b.readAll());
    }
}

QTEST_MAIN(TestPlaySound)
#include "test_play_sound.moc"
