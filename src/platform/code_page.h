#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page in which feed files, page files and INI files are read and written:
// Windows-1252, one character per byte. The five bytes that code page leaves undefined map to the
// C1 control characters of the same number, so every byte round-trips unchanged.
namespace brindle::codepage {

// What becomes of a character that has no byte in the code page.
enum class Unmappable
{
    QuestionMark, // written as '?', as a single-byte writer does
    Utf8Bytes,    // written as its UTF-8 bytes, so distinct texts stay distinct
};

QChar toChar(unsigned char byte);
// The byte of a character, or -1 when the code page has none.
int toByte(QChar ch);

QString toText(const QByteArray &bytes);
QByteArray toBytes(QStringView text, Unmappable unmappable = Unmappable::QuestionMark);

} // namespace brindle::codepage
