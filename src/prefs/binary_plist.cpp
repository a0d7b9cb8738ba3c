#include "binary_plist.h"

#include "plist_dict.h"

#include <plist/plist.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale.h>
#include <utility>
#include <vector>

namespace {

// libplist reads and writes reals with the C library, which follows the process locale that Qt
// sets from the environment; a decimal comma there would corrupt every real.
class CLocaleScope
{
public:
    CLocaleScope() : m_locale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~CLocaleScope()
    {
        if (!m_locale)
            return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = nullptr;
};

struct PlistNode
{
    plist_t node = nullptr;
    ~PlistNode()
    {
        if (node)
            plist_free(node);
    }
};

std::uint64_t readBigEndian(const QByteArray &bytes, qsizetype offset, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

} // namespace

bool BinaryPlist::isBinary(const QByteArray &bytes)
{
    return bytes.startsWith("bplist");
}

int BinaryPlist::nestingDepth(const QByteArray &binary)
{
    constexpr qsizetype header = 8;
    constexpr qsizetype trailerSize = 32;
    const qsizetype size = binary.size();
    if (size < header + trailerSize || !binary.startsWith("bplist00"))
        return -1;
    const qsizetype trailer = size - trailerSize;
    const int offsetSize = static_cast<unsigned char>(binary.at(trailer + 6));
    const int refSize = static_cast<unsigned char>(binary.at(trailer + 7));
    const std::uint64_t objectCount = readBigEndian(binary, trailer + 8, 8);
    const std::uint64_t top = readBigEndian(binary, trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(binary, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0
        || top >= objectCount || tableOffset < header
        || tableOffset > static_cast<std::uint64_t>(trailer)
        || objectCount > static_cast<std::uint64_t>(trailer - tableOffset) / offsetSize)
        return -1;

    auto objectOffset = [&](std::uint64_t object) {
        return readBigEndian(binary, static_cast<qsizetype>(tableOffset + object * offsetSize),
                             offsetSize);
    };
    // Children of a container object, as object numbers; empty for scalars. False when the
    // object's header or references run outside the object area.
    auto containerRefs = [&](std::uint64_t object, std::vector<std::uint64_t> &refs) {
        refs.clear();
        const std::uint64_t offset = objectOffset(object);
        if (offset < header || offset >= tableOffset)
            return false;
        qsizetype at = static_cast<qsizetype>(offset);
        const unsigned char marker = static_cast<unsigned char>(binary.at(at));
        const int kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        std::uint64_t entries = marker & 0x0F;
        ++at;
        if (entries == 0x0F) {
            if (at >= static_cast<qsizetype>(tableOffset))
                return false;
            const unsigned char intMarker = static_cast<unsigned char>(binary.at(at));
            const int width = 1 << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8
                || at + 1 + width > static_cast<qsizetype>(tableOffset))
                return false;
            entries = readBigEndian(binary, at + 1, width);
            at += 1 + width;
        }
        const std::uint64_t refCount = kind == 0xD ? entries * 2 : entries;
        if (entries > static_cast<std::uint64_t>(size)
            || refCount > (tableOffset - static_cast<std::uint64_t>(at)) / refSize)
            return false;
        refs.reserve(static_cast<std::size_t>(refCount));
        for (std::uint64_t i = 0; i < refCount; ++i) {
            const std::uint64_t ref
                = readBigEndian(binary, at + static_cast<qsizetype>(i) * refSize, refSize);
            if (ref >= objectCount)
                return false;
            refs.push_back(ref);
        }
        return true;
    };

    // Heights computed bottom-up with an explicit stack; an object met again while it is still
    // being walked is a cycle.
    enum : char { Unseen, Walking, Done };
    std::vector<char> state(static_cast<std::size_t>(objectCount), Unseen);
    std::vector<int> height(static_cast<std::size_t>(objectCount), 0);
    // libplist copies an object for every reference to it, so a few shared objects can stand for
    // billions of nodes; count them as libplist would build them.
    constexpr std::uint64_t maxNodes = 4'000'000;
    std::vector<std::uint64_t> nodes(static_cast<std::size_t>(objectCount), 0);
    struct Frame
    {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}, 0});
    if (!containerRefs(top, stack.back().refs))
        return -1;
    state[top] = Walking;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.refs.size()) {
            const std::uint64_t ref = frame.refs[frame.next++];
            if (state[ref] == Walking)
                return -1;
            if (state[ref] == Done)
                continue;
            Frame inner{ref, {}, 0};
            if (!containerRefs(ref, inner.refs))
                return -1;
            state[ref] = Walking;
            stack.push_back(std::move(inner));
            continue;
        }
        int deepest = 0;
        std::uint64_t total = 1;
        for (const std::uint64_t ref : frame.refs) {
            deepest = std::max(deepest, height[ref]);
            total += nodes[ref];
            if (total > maxNodes)
                return -1;
        }
        nodes[frame.object] = total;
        const unsigned char marker = static_cast<unsigned char>(
            binary.at(static_cast<qsizetype>(objectOffset(frame.object))));
        const int kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        height[frame.object] = deepest + (container ? 1 : 0);
        state[frame.object] = Done;
        stack.pop_back();
    }
    return height[top];
}

std::optional<QByteArray> BinaryPlist::toXml(const QByteArray &binary)
{
    const int depth = nestingDepth(binary);
    if (depth < 1 || depth > plistDict::maxDepth)
        return std::nullopt;
    CLocaleScope cLocale;
    PlistNode root;
    plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &root.node);
    if (!root.node || plist_get_node_type(root.node) != PLIST_DICT)
        return std::nullopt;
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.node, &xml, &length);
    if (!xml)
        return std::nullopt;
    QByteArray text(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    // libplist writes a CR inside a text raw, which every XML reader turns into a line feed.
    text.replace('\r', "&#13;");
    return text;
}

std::optional<QByteArray> BinaryPlist::fromXml(const QByteArray &xml)
{
    if (xml.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    CLocaleScope cLocale;
    PlistNode root;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root.node);
    if (!root.node)
        return std::nullopt;
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.node, &binary, &length);
    if (!binary)
        return std::nullopt;
    QByteArray bytes(binary, static_cast<qsizetype>(length));
    plist_to_bin_free(binary);
    return bytes;
}
