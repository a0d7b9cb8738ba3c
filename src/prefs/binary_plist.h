#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The binary form of a property list ("bplist00"), read and written in memory.
class plistDict;

class BinaryPlist
{
public:
    // Expanded nodes an object kept whole may stand for; far beyond what a preferences file holds.
    static constexpr std::uint64_t maxExpandedNodes = 100'000;
    // Nodes a binary file may stand for beyond twice its size in bytes. A file that shares no
    // container has fewer nodes than bytes; shared containers are copied at each place in the
    // tree, and the save writes each copy, so they may expand only this far.
    static constexpr std::uint64_t expansionAllowance = 1024;
    // Bytes of texts and data the tree may hold, counted as the file spells each value, at every
    // place that refers to it: this allowance plus this many times the file's size. A file that
    // shares nothing holds each value once, so fewer bytes than its size; one written by a tool
    // that shares equal keys and values (as plistlib does) stays within a few times its size. The
    // tree keeps a copy of a shared value at each of its places, and a small file that refers to
    // one long text a hundred thousand times would stand for a gigabyte.
    static constexpr std::uint64_t valueBytesAllowance = 1 << 20;
    static constexpr std::uint64_t valueBytesPerFileByte = 16;

    // Reads a binary property list whose root is a dictionary into root (set up as the root
    // node); false when it does not parse, nests deeper than the store reads, expands beyond the
    // bounds on nodes or on bytes of values, or has another root.
    static bool readTree(const QByteArray &binary, plistDict *root);
    // The binary form of the tree; nullopt only when an object kept from a load is malformed.
    // Keys are written as they are held, so no two become one (mergedKey is never set).
    static std::optional<QByteArray> writeTree(const plistDict &root, QString *mergedKey);

    // The binary form announces itself in its first six bytes.
    static bool isBinary(const QByteArray &bytes);
    // The XML text of a binary property list whose root is a dictionary; nullopt when it does not
    // parse, nests deeper than the store reads, or has another root.
    static std::optional<QByteArray> toXml(const QByteArray &binary);
    // The binary form of an XML property list; nullopt when it does not read whole.
    static std::optional<QByteArray> fromXml(const QByteArray &xml);
    // Depth of nested arrays, sets and dictionaries, walked without recursion (a small file can
    // nest deep enough to overflow a thread's stack); -1 when the structure is malformed, refers
    // to itself, would expand beyond twice its size in nodes (plus the allowance) or would hold
    // more bytes of texts and data than the bound above.
    static int nestingDepth(const QByteArray &binary);
};
