#include "plist.h"

#include "binary_plist.h"
#include "plist_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Far above any preferences file; a larger file is refused instead of read into memory.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

struct FileBytes
{
    enum Status { Read, Missing, NotRegular, TooLarge, Loop, Unreadable };
    Status status = Unreadable;
    QByteArray bytes;
};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Other tools and users write this path: a pipe must not block the start-up in open(), and a
// device such as /dev/zero must not be read until memory runs out. The open cannot wait, and
// the size checked on the descriptor bounds the read whatever the file claims later.
FileBytes readRegularFile(const QString &path)
{
    FileBytes result;
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? FileBytes::Missing
            : errno == ELOOP                                ? FileBytes::Loop
                                                            : FileBytes::Unreadable;
        return result;
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        return result;
    if (!S_ISREG(info.st_mode)) {
        result.status = FileBytes::NotRegular;
        return result;
    }
    if (info.st_size > maxFileSize) {
        result.status = FileBytes::TooLarge;
        return result;
    }
    // One byte past the cap tells a file that grew meanwhile from one that fits.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxFileSize) {
                result.status = FileBytes::TooLarge;
                return result;
            }
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxFileSize + 1));
        }
        const ssize_t n
            = ::read(fd.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return result;
        }
        // Only an empty read tells the end: a network or user-space file system may hand a file
        // over in pieces smaller than asked, and a file cut short there would be taken for damaged.
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    result.bytes = std::move(bytes);
    result.status = FileBytes::Read;
    return result;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}

// A link is followed to the file it names, so a save keeps the link; one that leads nowhere in a
// bounded number of steps (a loop) gives the path itself, which a save replaces by a file.
QString fileBehindLink(const QString &path)
{
    QFileInfo existing(path);
    int depth = 128;
    while (--depth && existing.isSymLink())
        existing.setFile(existing.symLinkTarget());
    return depth > 0 ? existing.filePath() : path;
}

// A save replaces the file whole or not at all: the new text goes to a private temporary beside
// the file, reaches the disk, and is renamed over it. A temporary left by a killed save is named as
// removeStaleTemporaries() expects.
class AtomicFile
{
public:
    // present: what stat() told of the path just before, or null where nothing is there.
    AtomicFile(const QString &path, bool isLink, const struct stat *present)
        : m_final(QFile::encodeName(path))
    {
        if (present)
            m_present = *present;
        m_exists = present != nullptr;
        if (isLink)
            m_final = QFile::encodeName(fileBehindLink(path));
    }
    ~AtomicFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temporary.constData());
        }
    }
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open()
    {
        // A file the user made read-only is theirs to keep as it is.
        if (m_exists && !(m_present.st_uid == ::getuid() && (m_present.st_mode & S_IWUSR))
            && ::access(m_final.constData(), W_OK) != 0)
            return false;
        // Six letters or digits in place of the Xs, made exclusively and private from the start:
        // the file may hold service passwords where no keyring answers.
        QByteArray name = m_final + ".XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_temporary = std::move(name);
        // Owner-only whatever the umask or the folder's default access list left.
        return ::fchmod(m_fd, 0600) == 0;
    }

    // A write that fails (a full disk) leaves the old file as it was.
    bool write(const QByteArray &bytes) { return writeAll(m_fd, bytes); }

    bool commit()
    {
        // The new text is on the disk before it takes the old one's name. A file system that
        // cannot flush says so with EINVAL; any other failure (a network disk that ran full)
        // means the text may not be whole.
        const bool flushed = ::fdatasync(m_fd) == 0 || errno == EINVAL;
        // Linux closes the descriptor even when close() is interrupted.
        const bool closed = ::close(m_fd) == 0 || errno == EINTR;
        m_fd = -1;
        if (flushed && closed && ::rename(m_temporary.constData(), m_final.constData()) == 0)
            return true;
        ::unlink(m_temporary.constData());
        return false;
    }

private:
    QByteArray m_final;
    bool m_exists = false;
    struct stat m_present = {};
    QByteArray m_temporary;
    int m_fd = -1;
};

// True when some process of ours holds the file open: a save still running elsewhere.
bool isOpenInAnyProcess(const QByteArray &absolutePath)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool found = false;
    while (!found) {
        const dirent *process = ::readdir(proc);
        if (!process)
            break;
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + process->d_name + "/fd";
        DIR *fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        while (const dirent *entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray link = fdFolder + '/' + entry->d_name;
            char target[4096];
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            if (n > 0 && QByteArray(target, n) == absolutePath) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// A file the store could not use is told on standard error whatever the debug settings: the
// user's settings are at stake, and the trace may be off.
void reportRefusal(const QString &path, const char *what)
{
    std::fprintf(stderr, "Preferences file %s %s\n", qUtf8Printable(path), what);
    std::fflush(stderr);
}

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
    m_badBytes.clear();
    m_badCopyPath.clear();
    startFresh();
    removeStaleTemporaries(file);

    // The file opened is the usual case, and its open is the only look at the path it needs.
    FileBytes read = readRegularFile(file);
    bool fromFile = true;
    if (read.status == FileBytes::Missing || read.status == FileBytes::Unreadable) {
        // A link that leads back to itself does not exist as a file, but it is no missing file:
        // the user's path is broken, which is told like any other file that cannot be read. A
        // path that cannot be looked at (a folder on the way that is not ours to search) is
        // missing, and the fallback serves.
        struct stat present = {};
        const bool found = ::stat(QFile::encodeName(file).constData(), &present) == 0;
        const bool loops = !found && errno == ELOOP;
        fromFile = found || loops || fallback == file;
        if (!found && !loops && (fromFile || !QFileInfo::exists(fallback))) {
            error = true;
            errorMessage = QFileInfo(fromFile ? file : fallback).absoluteFilePath()
                + QStringLiteral(" does not exist");
            return;
        }
        if (!fromFile)
            read = readRegularFile(fallback);
    }
    const QString &source = fromFile ? file : fallback;
    // A file that cannot be read whole is kept aside before the first save replaces it; a
    // fallback is never written, so it needs no copy.
    const bool sourceIsTarget
        = fromFile || QFileInfo(file).absoluteFilePath() == QFileInfo(fallback).absoluteFilePath();

    if (read.status != FileBytes::Read) {
        recordLoadFailure();
        // Only a regular file too large to hold is the user's data worth keeping; a device, a
        // pipe or a folder is no file of ours.
        if (read.status == FileBytes::TooLarge && sourceIsTarget) {
            m_keepBadCopy = true;
            m_oversized = true;
        }
        switch (read.status) {
        case FileBytes::TooLarge:
            reportRefusal(source,
                          sourceIsTarget
                              ? "is too large to read: starting from defaults; the first save "
                                "keeps it beside as .bad"
                              : "is too large to read: starting from defaults");
            break;
        case FileBytes::Loop:
            // A link that leads back to itself holds nothing to keep; the first save writes a
            // regular file in its place, as for a damaged file.
            reportRefusal(source,
                          "is a link that leads back to itself: starting from defaults; "
                          "the first save writes a regular file in its place");
            break;
        case FileBytes::NotRegular:
            reportRefusal(source,
                          "is not a regular file: starting from defaults; it is left as "
                          "it is and settings are not saved");
            break;
        default:
            reportRefusal(source, "could not be read: starting from defaults");
            break;
        }
        return;
    }
    const QByteArray &bytes = read.bytes;
    auto keepFailedBytes = [&] {
        recordLoadFailure();
        if (sourceIsTarget) {
            m_keepBadCopy = true;
            m_badBytes = bytes;
        }
        reportRefusal(source,
                      sourceIsTarget
                          ? "could not be read whole: starting from what it gave; the first save "
                            "keeps it as it was beside as .bad"
                          : "could not be read whole: starting from what it gave");
    };

    auto tree = std::make_unique<plistDict>();
    tree->Constructor();
    if (BinaryPlist::isBinary(bytes)) {
        tree->Load(nullptr, QStringLiteral("root"), false, nullptr, this, false);
        if (!BinaryPlist::readTree(bytes, tree.get())) {
            keepFailedBytes();
            return;
        }
        root = std::move(tree);
        isBinary = true;
        return;
    }

    const PlistReader::Document document = PlistReader::readDocument(bytes, tree.get(), this);
    if (!document.foundRoot) {
        keepFailedBytes();
        return;
    }
    root = std::move(tree);
    headers = document.headers;
    m_writePlistClose = document.plistElement;
    if (document.damaged) {
        // What could be read is kept so the user's settings are not lost, and the file as it was
        // is kept too.
        keepFailedBytes();
    }
}

bool plist::bodyText(plistTextSink &sink, bool &valuesChanged) const
{
    QString out;
    out.reserve(4096);
    for (const QString &line : headers) {
        out += line;
        out += u'\n';
    }
    if (!root->writeBody(out, 1, valuesChanged, &sink))
        return false;
    out += QLatin1StringView("</dict>\n");
    if (m_writePlistClose)
        out += QLatin1StringView("</plist>\n");
    sink.bytes.append(out.toUtf8());
    if (sink.drain)
        sink.drain(sink.bytes);
    return true;
}

// Removes what killed saves of the file left beside it. mayBeLink, where given, tells whether the
// file's own entry may be a link.
static void removeStaleTemporariesBeside(const QString &file, bool *mayBeLink)
{
    // The folder is read directly: a name pattern would be compiled into an expression at
    // every start.
    const QFileInfo target(file);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    const QByteArray prefix = name + '.';
    // Every load does this, so it takes as few system calls as it can: the names are read
    // straight into a buffer, and a buffer left with room for the longest name means the
    // kernel had no more to give, with no further call to hear that. The file's own entry tells
    // whether it is a link, so a plain file costs no look of its own.
    const FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return;
    std::vector<QByteArray> candidates;
    alignas(dirent64) char buffer[32768];
    while (true) {
        const ssize_t n = ::getdents64(dir.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            const QByteArrayView entryName(entry->d_name);
            // Some file systems do not give an entry's type; such an entry may be a link.
            if (mayBeLink && entryName == name)
                *mayBeLink = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
            if (entryName.size() != prefix.size() + 6 || !entryName.startsWith(prefix))
                continue;
            bool templated = true;
            for (const char c : entryName.sliced(prefix.size()))
                templated = templated
                    && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
            if (templated)
                candidates.push_back(folder + '/' + entryName.toByteArray());
        }
        if (sizeof buffer - static_cast<size_t>(n) >= sizeof(dirent64))
            break;
    }
    for (const QByteArray &native : candidates) {
        struct stat info = {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::getuid() || isOpenInAnyProcess(native))
            continue;
        ::unlink(native.constData());
    }
}

void plist::removeStaleTemporaries(const QString &file)
{
    // An atomic save writes "<name>.XXXXXX" beside the file and renames it; a save that was killed
    // leaves it behind, and it may hold passwords. A save through a link writes it beside the file
    // the link names, which may be in another folder.
    bool mayBeLink = false;
    removeStaleTemporariesBeside(file, &mayBeLink);
    if (mayBeLink) {
        const QString behind = fileBehindLink(file);
        if (behind != file)
            removeStaleTemporariesBeside(behind, nullptr);
    }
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

    QByteArray bytes;
    if (isBinary) {
        QString mergedKey;
        std::optional<QByteArray> binary = BinaryPlist::writeTree(*root, &mergedKey);
        if (!binary) {
            fail();
            return;
        }
        bytes = std::move(*binary);
    } else if (!root->keysWritable()) {
        // A key XML cannot carry would be written as another key, or merge with one.
        fail();
        return;
    }

    // A device, pipe or folder at the path (or behind its link) is no file of ours to replace.
    const QByteArray native = QFile::encodeName(savePath);
    struct stat present = {};
    bool exists = ::lstat(native.constData(), &present) == 0;
    const bool isLink = exists && S_ISLNK(present.st_mode);
    if (isLink)
        exists = ::stat(native.constData(), &present) == 0;
    if (exists && !S_ISREG(present.st_mode)) {
        fail();
        return;
    }

    if (m_keepBadCopy && !keepFailedFile()) {
        fail();
        return;
    }

    // A new account may not have its configuration folder yet; it is private to the user. A file
    // that is there has its folder.
    const QFileInfo target(savePath);
    if (!exists && !target.absoluteDir().exists()) {
        if (!QDir().mkpath(target.absolutePath())) {
            fail();
            return;
        }
        QFile::setPermissions(target.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }

    AtomicFile out(savePath, isLink, exists ? &present : nullptr);
    if (!out.open()) {
        fail();
        return;
    }
    bool written = true;
    if (isBinary) {
        written = out.write(bytes);
    } else {
        // The text goes to the file as it is made, so a large tree is never held twice.
        plistTextSink sink;
        sink.drain = [&out, &written](QByteArray &part) {
            written = written && out.write(part);
            part.truncate(0);
        };
        bool valuesChanged = false;
        written = bodyText(sink, valuesChanged) && written;
        if (valuesChanged) {
            error = true;
            errorMessage = QStringLiteral("Characters XML cannot carry were left out of a value");
        }
    }
    if (!written || !out.commit()) {
        fail();
        return;
    }
    m_keepBadCopy = false;
    m_oversized = false;
    m_badBytes.clear();
    if (cleanup)
        Cleanup();
}

bool plist::writeBadCopy()
{
    if (!m_badCopyPath.isEmpty())
        return true;
    // Never written over an older copy: that one is the user's too.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString copy = freeBadCopyPath();
        const QByteArray native = QFile::encodeName(copy);
        // The failed bytes may hold passwords.
        FileDescriptor fd(
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (!writeAll(fd.get(), m_badBytes) || ::fsync(fd.get()) != 0) {
            ::unlink(native.constData());
            return false;
        }
        m_badCopyPath = copy;
        return true;
    }
    return false;
}

bool plist::keepFailedFile()
{
    const FileBytes current = readRegularFile(savePath);
    if (m_oversized) {
        // Too large to hold in memory: the file itself becomes the copy, when it is still there.
        if (current.status == FileBytes::Missing)
            return true;
        if (current.status != FileBytes::TooLarge)
            return false;
        if (m_badCopyPath.isEmpty()) {
            const QString copy = freeBadCopyPath();
            if (::link(QFile::encodeName(savePath).constData(), QFile::encodeName(copy).constData())
                != 0)
                return false;
            m_badCopyPath = copy;
        }
        return true;
    }
    if (!writeBadCopy())
        return false;
    // Replaced only while it still holds the bytes that failed: a file removed meanwhile is
    // written afresh, and one that someone repaired meanwhile is theirs and stays.
    if (current.status == FileBytes::Missing)
        return true;
    return current.status == FileBytes::Read && current.bytes == m_badBytes;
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
