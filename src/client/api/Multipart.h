#pragma once

#include "client/api/ApiClient.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

namespace calvex {

class FileBodyDevice;

// What the file parts of one upload learned while it was sent: the first failure, if any.
struct UploadSources
{
    QString failure;
};

// A multipart/form-data body, laid out as it goes on the wire: for each part the boundary line,
// its headers and its content, then the closing boundary. Plain fields are held in memory; a file
// part is read from disk as the body is read, through the checks of FileBodyDevice, so a file that
// changes while it is sent fails the read (and `sources` says why) instead of yielding a body that
// is not the file. The size is known up front and the device can be read again from the start,
// so a request can be repeated over a new connection.
class MultipartDevice : public QIODevice
{
public:
    // Throws UploadSourceError, with nothing read, when a file part cannot be opened.
    MultipartDevice(const FormData &form, std::shared_ptr<UploadSources> sources, QObject *parent = nullptr);
    ~MultipartDevice() override;

    // `multipart/form-data; boundary="..."`.
    QByteArray contentType() const;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // A run of the body: bytes in memory, or the whole of one file.
    struct Segment
    {
        QByteArray bytes;
        FileBodyDevice *file = nullptr;
        qint64 start = 0;
        qint64 size = 0;
    };
    void append(QByteArray bytes);

    QByteArray m_boundary;
    std::vector<Segment> m_segments;
    qint64 m_size = 0;
    qint64 m_at = 0;
};

// The value of a Content-Disposition parameter as it is written between double quotes: a double
// quote, CR and LF are percent-encoded (as browsers encode form field and file names), so no name
// can end the parameter or the header line early.
QByteArray quotedFormValue(const QString &value);

} // namespace calvex
