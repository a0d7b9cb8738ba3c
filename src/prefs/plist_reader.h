#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class plist;
class plistDict;

// Reads the XML form of a property list into a plistDict tree. It reads what XML tools write
// (elements on any lines, entities, comments, CDATA, CRLF line ends), iteratively so that deep
// nesting cannot exhaust a thread's stack, and it keeps everything it could read when the text is
// damaged or cut short, so the caller can tell the damage apart from a clean load.
class PlistReader
{
public:
    struct Document
    {
        // A root <dict> was found after the prolog.
        bool foundRoot = false;
        // The text was not read whole: cut short, a tag out of place, too deep, or not UTF-8.
        bool damaged = false;
        // The lines before the root, then "<dict>".
        QStringList headers;
        // The prolog opened a <plist> element, so the file closes with "</plist>".
        bool plistElement = false;
    };

    // Reads a whole file into root, which is set up as the node "root" owned by owner.
    static Document readDocument(const QByteArray &bytes, plistDict *root, plist *owner);
    // Reads the entries of node from text (UTF-8) at position up to the node's closing tag;
    // false when the text is damaged (what was read stays in the tree).
    static bool readBody(QByteArrayView text, qsizetype &position, plistDict *node);
    static bool readBody(const QString &text, qsizetype &position, plistDict *node);
    // The text of an XML file as UTF-8 from start: UTF-16 (told by its first bytes), ISO-8859-1,
    // windows-1252 or ASCII as its declaration names them, else UTF-8, which is read in place
    // (the same bytes, start past a byte-order mark). Undecodable bytes become U+FFFD and clear
    // valid.
    static QByteArray utf8Document(const QByteArray &bytes, bool *valid, qsizetype *start);
    // UTF-8 as text, every character kept: QString::fromUtf8 takes a U+FEFF at the start for a
    // byte-order mark and drops it, so a key "\uFEFFPassword" would become "Password" and take
    // that key's place. A file's own byte-order mark is dropped by utf8Document, before this.
    static QString utf8Text(QByteArrayView bytes);
    // Decodes the reference that starts with the "&" at position, appending its character to out
    // and moving position past it; false (nothing moved) when none starts there.
    static bool decodeReference(const QString &text, qsizetype &position, QString &out);
};
