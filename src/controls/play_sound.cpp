#include "controls/play_sound.h"
#include "app/test_hooks.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

struct SoundState {
    // One effect for the whole program: a new sound replaces the old one, and
    // the object outlives the call so playback goes on after it returns.
    QPointer<QSoundEffect> effect;
    QString last;
    int requests = 0;
    int defaults = 0;
};

SoundState& State()
{
    static SoundState state;
    return state;
}

void PlayDefaultSound()
{
    ++State().defaults;
    // beep() needs the GUI side of the application; a console test has none.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

// The effect for the current default output. A device that appeared or changed
// since the last sound gets a fresh effect, since an effect keeps the device
// it was made for.
QSoundEffect* Effect()
{
    SoundState& s = State();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (s.effect && s.effect->audioDevice().id() != device.id()) {
        s.effect->stop();
        s.effect->deleteLater();
        s.effect = nullptr;
    }
    if (!s.effect) {
        // Owned by the application so it goes away with it, before the
        // multimedia back end does.
        auto* effect = new QSoundEffect(device, QCoreApplication::instance());
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            // A file that exists but does not decode: the default sound instead.
            if (effect->status() == QSoundEffect::Error && effect == State().effect)
                PlayDefaultSound();
        });
        s.effect = effect;
    }
    return s.effect;
}

// A quick look at the file's chunks: a RIFF/WAVE file with a format and a data chunk.
// Files that fail it get the default sound at once, rather than whenever (or whether)
// the background loader reports its error.
bool LooksLikeWave(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64 * 1024);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    bool format = false;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = quint32(uchar(head[at + 4])) | quint32(uchar(head[at + 5])) << 8 |
                             quint32(uchar(head[at + 6])) << 16 | quint32(uchar(head[at + 7])) << 24;
        if (id == "fmt ")
            format = size >= 16;
        else if (id == "data")
            return format;
        at += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

// The program builds some paths the old way, with "\"; such a path names the
// same file here with "/".
QString ExistingFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isFile())
        return info.absoluteFilePath();
    if (path.contains(QLatin1Char('\\'))) {
        const QFileInfo slashed(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (slashed.isFile())
            return slashed.absoluteFilePath();
    }
    return {};
}

} // namespace

void PlaySound(const QString& filePath)
{
    SoundState& s = State();
    s.last = filePath;
    ++s.requests;

    if (!QCoreApplication::instance())
        return; // no event loop to play on

    // Whatever comes next, the sound that is playing ends here.
    if (s.effect)
        s.effect->stop();

    const QString file = ExistingFile(filePath);
    if (file.isEmpty() || !LooksLikeWave(file)) {
        PlayDefaultSound();
        return;
    }

    QSoundEffect* effect = Effect();
    const QUrl url = QUrl::fromLocalFile(file);
    if (effect->source() == url
        && (effect->status() == QSoundEffect::Error || effect->status() == QSoundEffect::Null)) {
        // The same file failed last time; setting the same source again would
        // be ignored, so clear it to have it loaded (and judged) afresh.
        effect->setSource(QUrl());
    }
    // A new file loads in the background; play() starts it once it is loaded.
    // A failed load reports itself through statusChanged (the default sound).
    effect->setSource(url);
    effect->play();
}

// Test seams, declared in app/test_hooks.h.
QString LastSoundRequested() { return State().last; }
int SoundRequestCount() { return State().requests; }
int DefaultSoundCount() { return State().defaults; }

void ResetSoundRequestsForTests()
{
    SoundState& s = State();
    s.last.clear();
    s.requests = 0;
    s.defaults = 0;
}

QSoundEffect* SoundEffectForTests() { return State().effect; }
