/*
 * Splits a multipart/form-data body into its parts and reduces a submitted file name to a plain
 * one. parseMultipart() takes the boundary from the content type through parameter(), then walks
 * the body from delimiter to delimiter, using parameter() again for the names in each part's
 * header. A body that breaks the expected framing gives no result at all, not the parts read so
 * far. File names come out of the parser as sent; safeFileName() is a separate step for the
 * caller.
 */
#include "api/Multipart.h"

#include <QRegularExpression>

namespace devserver {

namespace {

QByteArray parameter(const QByteArray &header, const QByteArray &name)
{
    // name="value" or name=value, case-insensitive name.
    const QByteArray lower = header.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name + '=', at)) >= 0) {
        // The match must start a parameter. In form-data; filename="a"; name="f", a search for
        // name= first hits the tail of filename=, sees the "e" before it and moves on.
        if (at > 0 && lower.at(at - 1) != ';' && lower.at(at - 1) != ' ' && lower.at(at - 1) != '\t') {
            at += name.size();
            continue;
        }
        qsizetype start = at + name.size() + 1;
        if (start < header.size() && header.at(start) == '"') {
            const qsizetype end = header.indexOf('"', start + 1);
            if (end < 0)
                return {};
            return header.mid(start + 1, end - start - 1);
        }
        qsizetype end = header.indexOf(';', start);
        if (end < 0)
            end = header.size();
        return header.mid(start, end - start).trimmed();
    }
    return {};
}

} // namespace

std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = parameter(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // Anything before the first delimiter is ignored.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    QList<FormPart> parts;
    for (;;) {
        // At the top of each round pos stands on a delimiter. What follows it decides: "--" ends
        // the body, a line break opens another part.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        FormPart part;
        // Splitting on the line feed leaves a carriage return on each line, which trimmed()
        // removes. Lines without a name before the colon are ignored.
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(parameter(value, "name"));
                part.fileName = QString::fromUtf8(parameter(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // data. A body cut off before the next delimiter is refused.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skips only the line break, leaving pos on the delimiter as the loop expects.
        pos = next + 2;
    }
}

QString safeFileName(const QString &name)
{
    // Cuts at both separators whatever the host system, so "C:\dir\a.txt" and "dir/a.txt" both
    // give "a.txt".
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Control characters go before the dot test; otherwise two dots with one between them would
    // pass the test and turn into ".." afterwards.
    base.remove(control);
    base = base.trimmed();
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        base.clear();
    if (base.size() > 200)
        base = base.right(200);
    return base.isEmpty() ? QStringLiteral("fichier") : base;
}

} // namespace devserver
