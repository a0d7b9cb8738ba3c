#include "plist.h"

#include "binary_plist.h"
#include "plist_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>

namespace {

// Far above any preferences file; a larger file is refused instead of read into memory.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

std::function<void(const QString &)> &debugHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

} // namespace

plist::plist(const QString &file, const QString &fallback)
{
    Load(file, fallback);
}

plist::plist(const QString &file) : plist(file, file) { }

plist::~plist() = default;

QStringList plist::defaultHeaders()
{
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
    };
}

void plist::startFresh()
{
    root = std::make_unique<plistDict>();
    root->Constructor();
    root->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
    headers = defaultHeaders();
    m_writePlistClose = true;
    isBinary = false;
}

void plist::recordLoadFailure()
{
    error = true;
    errorMessage = QStringLiteral("Not a plist file");
}

void plist::Load(const QString &file, const QString &fallback)
{
    savePath = file;
    m_keepBadCopy = false;
    m_badCopyPath.clear();
    startFresh();

    const QString source = QFileInfo::exists(file) ? file : fallback;
    QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) {
        error = true;
        errorMessage = sourceInfo.absoluteFilePath() + QStringLiteral(" does not exist");
        return;
    }
    // A file that cannot be read whole is kept aside before the first save replaces it; a
    // fallback is never written, so it needs no copy.
    const bool sourceIsTarget = QFileInfo(file).absoluteFilePath() == sourceInfo.absoluteFilePath();

    QFile in(source);
    if (sourceInfo.size() > maxFileSize || !in.open(QIODevice::ReadOnly)) {
        recordLoadFailure();
        m_keepBadCopy = sourceIsTarget;
        return;
    }
    QByteArray bytes = in.readAll();
    in.close();

    if (BinaryPlist::isBinary(bytes)) {
        std::optional<QByteArray> xml = BinaryPlist::toXml(bytes);
        if (!xml) {
            recordLoadFailure();
            m_keepBadCopy = sourceIsTarget;
            return;
        }
        bytes = *xml;
        isBinary = true;
    }

    auto tree = std::make_unique<plistDict>();
    tree->Constructor();
    const PlistReader::Document document = PlistReader::readDocument(bytes, tree.get(), this);
    if (!document.foundRoot) {
        recordLoadFailure();
        m_keepBadCopy = sourceIsTarget;
        isBinary = false;
        return;
    }
    root = std::move(tree);
    headers = document.headers;
    m_writePlistClose = document.plistElement;
    if (document.damaged) {
        // What could be read is kept so the user's settings are not lost, and the file as it was
        // is kept too.
        recordLoadFailure();
        m_keepBadCopy = sourceIsTarget;
    }
}

QByteArray plist::bodyText() const
{
    QString out;
    for (const QString &line : headers) {
        out += line;
        out += u'\n';
    }
    root->writeBody(out, 1);
    out += QStringLiteral("</dict>\n");
    if (m_writePlistClose)
        out += QStringLiteral("</plist>\n");
    return out.toUtf8();
}

QString plist::freeBadCopyPath() const
{
    // An older copy is the user's too, so it is never replaced.
    const QString base = savePath + QStringLiteral(".bad");
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + u'.' + QString::number(n);
    return candidate;
}

void plist::Save(bool cleanup)
{
    auto fail = [this] {
        error = true;
        errorMessage = QStringLiteral("Could not open file for saving");
    };

    QByteArray bytes = bodyText();
    if (isBinary) {
        std::optional<QByteArray> binary = BinaryPlist::fromXml(bytes);
        if (!binary) {
            fail();
            return;
        }
        bytes = *binary;
    }

    if (m_keepBadCopy) {
        const QString copy = freeBadCopyPath();
        if (!QFile::copy(savePath, copy)) {
            fail();
            return;
        }
        m_badCopyPath = copy;
    }

    // A new account may not have its configuration folder yet; it is private to the user.
    const QFileInfo target(savePath);
    if (!target.absoluteDir().exists()) {
        if (!QDir().mkpath(target.absolutePath())) {
            fail();
            return;
        }
        QFile::setPermissions(target.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }

    QSaveFile out(savePath);
    // Unbuffered, so a write that fails (a full disk) fails here and the commit refuses to
    // replace the old file; a buffered flush inside commit() would go unnoticed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail();
        return;
    }
    // The file may hold service passwords where no keyring answers.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError
        || !out.commit()) {
        out.cancelWriting();
        fail();
        return;
    }
    m_keepBadCopy = false;
    if (cleanup)
        Cleanup();
}

void plist::Cleanup() { }

void plist::Save()
{
    Save(false);
}

void plist::setDebugMessageHandler(std::function<void(const QString &)> handler)
{
    debugHandler() = std::move(handler);
}

void plist::showDebugMessage(const QString &message)
{
    if (debugHandler())
        debugHandler()(message);
    else
        qWarning("plist: %s", qUtf8Printable(message));
}
