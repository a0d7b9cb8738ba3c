/*
 * Builds an XML plist listing of a dictionary tree and sends it to a clipboard reached through
 * replaceable read and write functions kept in one static object. plistDict::DumpText walks the
 * tree with an explicit stack instead of recursion. plistDict::Dump appends a node's listing to
 * the clipboard's text. The free Dump replaces that text with a whole file, framed by its header
 * and closing lines.
 */
#include "plist_dump.h"

#include "plist.h"
#include "plist_dict.h"

#include <vector>

namespace {

// Every line, the last included, ends with this carriage return rather than a line feed.
const QChar kLineEnd = u'\r';

struct ClipboardAccess
{
    std::function<QString()> read;
    std::function<void(const QString &)> write;
    QString localText;
};

ClipboardAccess &clipboard()
{
    // Built on first use and shared by every caller in the process.
    static ClipboardAccess access;
    return access;
}

} // namespace

namespace plistClipboard {

void setAccess(std::function<QString()> read, std::function<void(const QString &)> write)
{
    clipboard().read = std::move(read);
    clipboard().write = std::move(write);
}

QString text()
{
    ClipboardAccess &access = clipboard();
    // Without a read function, the process-local text is returned, so setText and text still
    // round-trip.
    return access.read ? access.read() : access.localText;
}

void setText(const QString &text)
{
    ClipboardAccess &access = clipboard();
    if (access.write)
        access.write(text);
    else
        access.localText = text;
}

} // namespace plistClipboard

QString plistDict::DumpText(int depth) const
{
    // Holds one frame per open dict or array: the node, its next entry's index, its indent and the
    // closing tag written once its entries run out.
    struct Frame
    {
        const plistDict *node;
        int entry;
        QString indent;
        QString closing;
    };
    QString out;
    std::vector<Frame> stack;
    // A negative depth gives no indent; depth 2 starts each top-level line with two tabs.
    stack.push_back({this, 0, QString(std::max(depth, 0), u'\t'), QString()});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const plistDict *node = frame.node;
        if (frame.entry >= node->count()) {
            const QString closing = frame.closing;
            stack.pop_back();
            out += closing;
            continue;
        }
        const QString key = node->types.Key(frame.entry);
        const QString typeWord = node->types.valueAt(frame.entry);
        // The entry is advanced and the indent copied before any push below, since push_back can
        // reallocate and leave frame dangling.
        ++frame.entry;
        const QString indent = frame.indent;
        // Array entries get no key or search marker, only their value.
        if (!node->isArray) {
            out += indent + QStringLiteral("<key>") + key + QStringLiteral("</key>") + kLineEnd;
            out += indent
                + (node->searched.contains(key) ? QStringLiteral("<search/>")
                                                : QStringLiteral("<nosearch/>"))
                + kLineEnd;
        }
        if (typeWord == u"dict" || typeWord == u"array") {
            const plistDict *childNode = node->childAt(key, -1);
            // A dict or array entry with no child node writes nothing after its key lines.
            if (!childNode)
                continue;
            // An empty child becomes one self-closing tag, such as <array/>, and gets no frame.
            if (childNode->count() < 1) {
                out += indent + u'<' + typeWord + QStringLiteral("/>") + kLineEnd;
                continue;
            }
            out += indent + u'<' + typeWord + u'>' + kLineEnd;
            stack.push_back({childNode, 0, indent + u'\t',
                             indent + QStringLiteral("</") + typeWord + u'>' + kLineEnd});
            continue;
        }
        // The listing goes to the clipboard, where a password must never go.
        const QString value = !node->isArray && key == u"Password"
            ? QStringLiteral("********")
            : BracketsToCode(node->values.value(key));
        if (typeWord == u"data") {
            out += indent + QStringLiteral("<data>") + kLineEnd + indent + value + kLineEnd + indent
                + QStringLiteral("</data>") + kLineEnd;
        } else if (typeWord == u"boolean") {
            // Any stored text other than exactly "true" is listed as <false/>.
            out += indent
                + (value == u"true" ? QStringLiteral("<true/>") : QStringLiteral("<false/>"))
                + kLineEnd;
        } else {
            out += indent + u'<' + typeWord + u'>' + value + QStringLiteral("</") + typeWord + u'>'
                + kLineEnd;
        }
    }
    return out;
}

void plistDict::Dump(int depth) const
{
    const QString listing = DumpText(depth);
    // An empty listing leaves the clipboard untouched.
    if (listing.isEmpty())
        return;
    // Appends to the clipboard's current text rather than replacing it.
    plistClipboard::setText(plistClipboard::text() + listing);
}

void Dump(const plist &file)
{
    QString text;
    for (const QString &line : file.headerLines())
        text += line + kLineEnd;
    if (file.root)
        text += file.root->DumpText(1);
    // The closing lines are written even when there is no root.
    text += QStringLiteral("</dict>") + kLineEnd + QStringLiteral("</plist>") + kLineEnd;
    plistClipboard::setText(text);
}
