#include "client/api/Multipart.h"

#include "client/api/ApiError.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace calvex {

// A file part's body, read from disk as the request goes out. Its size is the file's size when it
// was opened, so the multipart framing stays what was announced in Content-Length; a file that
// ends early, or whose size or modification time differ once its last byte is read, fails the
// read, which aborts the request instead of sending a body that is not the file.
class FileBodyDevice : public QIODevice
{
public:
    FileBodyDevice(const QString &path, std::shared_ptr<UploadSources> sources, QObject *parent)
        : QIODevice(parent), m_file(path), m_sources(std::move(sources))
    {}

    // False with the reason in errorString() when the file cannot be read.
    bool openFile()
    {
        // Unbuffered: the multipart device reads in its own pieces, a second buffer is a copy.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            setErrorString(m_file.errorString());
            return false;
        }
        const std::optional<Stamp> now = stamp();
        if (!now) {
            setErrorString(QStringLiteral("cannot examine the file"));
            return false;
        }
        m_opened = *now;
        m_size = now->size;
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

    bool seek(qint64 pos) override
    {
        if (pos < 0 || pos > m_size || !m_file.seek(pos))
            return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 wanted = qMin(maxSize, m_size - at);
        if (wanted <= 0)
            return 0;
        const qint64 got = m_file.read(data, wanted);
        if (got < 0)
            return fail(QStringLiteral("cannot read %1: %2").arg(m_file.fileName(), m_file.errorString()));
        if (got < wanted)
            return fail(QStringLiteral("%1 became shorter while it was being sent").arg(m_file.fileName()));
        // The last piece goes out only if the file is still the one that was measured.
        if (at + got == m_size && stamp() != m_opened)
            return fail(QStringLiteral("%1 changed while it was being sent").arg(m_file.fileName()));
        return got;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Size and modification time of the open file itself (not of its path: a file removed while
    // it is sent is still read whole and unchanged).
    struct Stamp
    {
        qint64 size = 0;
        qint64 modifiedSec = 0;
        qint64 modifiedNsec = 0;
        bool operator==(const Stamp &) const = default;
    };
    std::optional<Stamp> stamp() const
    {
        struct stat st
        {};
        if (::fstat(m_file.handle(), &st) != 0)
            return std::nullopt;
        return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    }

    qint64 fail(const QString &why)
    {
        setErrorString(why);
        if (m_sources->failure.isEmpty())
            m_sources->failure = why;
        return -1;
    }

    QFile m_file;
    std::shared_ptr<UploadSources> m_sources;
    qint64 m_size = 0;
    Stamp m_opened;
};

QByteArray quotedFormValue(const QString &value)
{
    QByteArray out = value.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

MultipartDevice::MultipartDevice(const FormData &form, std::shared_ptr<UploadSources> sources,
                                 QObject *parent)
    : QIODevice(parent)
{
    // 24 random bytes, 32 characters in Base64: no part's content repeats it by chance. Quoted in
    // the content type, as its '+' and '/' ask.
    quint32 random[6];
    QRandomGenerator::global()->fillRange(random);
    m_boundary =
        "boundary_.oOo._" + QByteArray(reinterpret_cast<const char *>(random), sizeof(random)).toBase64();
    for (const FormPart &part : form.parts) {
        QByteArray head = "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" +
                          quotedFormValue(part.name) + '"';
        if (!part.fileName.isEmpty())
            head += "; filename=\"" + quotedFormValue(part.fileName) + '"';
        head += "\r\n";
        if (!part.contentType.isEmpty())
            head += "Content-Type: " + part.contentType.toUtf8() + "\r\n";
        head += "\r\n";
        if (part.filePath.isEmpty()) {
            append(head + part.data + "\r\n");
            continue;
        }
        append(head);
        auto *file = new FileBodyDevice(part.filePath, sources, this);
        if (!file->openFile())
            throw UploadSourceError(
                QStringLiteral("cannot read %1: %2").arg(part.filePath, file->errorString()));
        m_segments.push_back(Segment{{}, file, m_size, file->size()});
        m_size += file->size();
        append("\r\n");
    }
    append("--" + m_boundary + "--\r\n");
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

MultipartDevice::~MultipartDevice() = default;

QByteArray MultipartDevice::contentType() const
{
    return "multipart/form-data; boundary=\"" + m_boundary + '"';
}

void MultipartDevice::append(QByteArray bytes)
{
    const qint64 size = bytes.size();
    // Neighbouring runs in memory are one.
    if (!m_segments.empty() && !m_segments.back().file) {
        m_segments.back().bytes += bytes;
        m_segments.back().size += size;
    } else {
        m_segments.push_back(Segment{std::move(bytes), nullptr, m_size, size});
    }
    m_size += size;
}

bool MultipartDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > m_size)
        return false;
    m_at = pos;
    return QIODevice::seek(pos);
}

qint64 MultipartDevice::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), m_at,
                               [](qint64 at, const Segment &s) { return at < s.start + s.size; });
    for (; it != m_segments.end() && done < maxSize; ++it) {
        const qint64 offset = m_at - it->start;
        const qint64 n = qMin(maxSize - done, it->size - offset);
        if (it->file) {
            if (it->file->pos() != offset && !it->file->seek(offset))
                return -1;
            const qint64 got = it->file->read(data + done, n);
            if (got != n) {
                setErrorString(it->file->errorString());
                return -1;
            }
        } else {
            std::copy_n(it->bytes.constData() + offset, n, data + done);
        }
        done += n;
        m_at += n;
    }
    return done;
}

} // namespace calvex
