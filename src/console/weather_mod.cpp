#include "weather_mod.h"

#include "debug_log.h"

#include "app.h"
#include "fiber_semaphore.h"
#include "get_high_low_thread.h"
#include "get_weather_packet_thread.h"
#include "light_control_thread.h"
#include "thread.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace weatherMod {

std::shared_ptr<const HighLowItem> WeatherHighLows;

std::unique_ptr<GetWeatherPacketThread> myGetWeatherThread;
std::unique_ptr<GetHighLowThread> myGetHighLowThread;
std::unique_ptr<LightControlThread> myLightControl;

// The readings not yet written to the log, oldest first, at most kWeatherArrayCap of them. A
// reading from the console is kept as its packet, its time stamp and its dew point, in one block
// of fixed slots, and decoded again when the log visits it: a store filled while the log could not
// be written holds a small part of what the decoded readings took, and a poll allocates nothing
// for it. A reading stored whole (storeReading) keeps its object beside the slots.
class UnloggedStore
{
public:
    std::size_t size() const { return m_count; }

    void pushPacket(QByteArrayView packet, const WeatherItem &decoded)
    {
        Slot &slot = nextSlot();
        std::memcpy(slot.packet.data(), packet.data(), slot.packet.size());
        slot.whole = false;
        slot.stamp = decoded.TimeStamp;
        slot.dewpoint = decoded.Dewpoint;
    }

    void pushWhole(WeatherReading reading)
    {
        nextSlot().whole = true;
        m_whole.push_back(std::move(reading));
    }

    // True when the oldest reading had to go to make room.
    bool full() const { return m_count == kWeatherArrayCap; }

    bool forEach(const std::function<bool(const WeatherItem &)> &visit) const
    {
        std::size_t whole = 0;
        // One reading is decoded into over and over: each packet sets every field of it.
        WeatherItem item;
        for (std::size_t i = 0; i < m_count; ++i) {
            const Slot &slot = m_slots[(m_first + i) % m_slots.size()];
            if (slot.whole) {
                if (!visit(*m_whole[whole++]))
                    return false;
                continue;
            }
            redecodeWeatherPacket(item, QByteArrayView(slot.packet.data(), kLoopPacketLength),
                                  FirstDecoding{slot.stamp, slot.dewpoint});
            if (!visit(item))
                return false;
        }
        return true;
    }

    void clear()
    {
        m_first = m_count = 0;
        // The block stays for the next readings: it is at most the cap's size, and one given back
        // would be zeroed and faulted in again page by page as the store filled once more.
        m_whole.clear();
    }

private:
    // What FirstDecoding holds, laid out around the packet's bytes so that no padding is needed:
    // a full store is 10,000 of these.
    struct Slot
    {
        Date stamp = Date::unset();
        std::array<char, kLoopPacketLength> packet;
        bool whole = false;
        float dewpoint = 0;
    };
    static_assert(sizeof(Slot) == sizeof(Date) + kLoopPacketLength + 1 + sizeof(float));

    // The slot for a new reading, newest last: the oldest one's at the cap, after the block grows
    // (doubling, up to the cap) when it is full below the cap.
    Slot &nextSlot()
    {
        if (m_count == kWeatherArrayCap) {
            if (m_slots[m_first].whole)
                m_whole.pop_front();
            Slot &slot = m_slots[m_first];
            m_first = (m_first + 1) % m_slots.size();
            return slot;
        }
        if (m_count == m_slots.size()) {
            std::vector<Slot> grown(
                std::min(std::max<std::size_t>(2 * m_slots.size(), 16), kWeatherArrayCap));
            for (std::size_t i = 0; i < m_count; ++i)
                grown[i] = m_slots[(m_first + i) % m_slots.size()];
            m_slots.swap(grown);
            m_first = 0;
        }
        return m_slots[(m_first + m_count++) % m_slots.size()];
    }

    std::vector<Slot> m_slots;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::deque<WeatherReading> m_whole;
};

std::size_t UnloggedReadings::size() const
{
    return m_store.size();
}

bool UnloggedReadings::forEach(const std::function<bool(const WeatherItem &)> &visit) const
{
    return m_store.forEach(visit);
}

namespace {

// The blocks of the newest and ring readings: a poll stores one reading and the ring lets go of
// one, so the same few blocks are handed round without going back to the heap.
template<typename T>
class RecycledAllocator
{
public:
    using value_type = T;

    RecycledAllocator() = default;
    template<typename U>
    RecycledAllocator(const RecycledAllocator<U> &) // NOLINT: rebinding converts implicitly
    { }

    T *allocate(std::size_t n)
    {
        if (n == 1 && s_free) {
            FreeBlock *block = s_free;
            s_free = block->next;
            --s_freeCount;
            return reinterpret_cast<T *>(block);
        }
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T *p, std::size_t n)
    {
        if (n == 1 && s_freeCount < kKeptBlocks) {
            auto *block = reinterpret_cast<FreeBlock *>(p);
            block->next = s_free;
            s_free = block;
            ++s_freeCount;
            return;
        }
        std::allocator<T>().deallocate(p, n);
    }

    bool operator==(const RecycledAllocator &) const { return true; }

private:
    struct FreeBlock
    {
        FreeBlock *next;
    };
    static_assert(sizeof(T) >= sizeof(FreeBlock) && alignof(T) >= alignof(FreeBlock));
    // The ring, the newest slot and the few the windows hold at a time.
    static constexpr int kKeptBlocks = 64;
    // Every fiber runs on the one thread that owns the stores.
    static inline FreeBlock *s_free = nullptr;
    static inline int s_freeCount = 0;
};

Semaphore unloggedLock{1};
Semaphore historyLock{1};

// Guarded by unloggedLock.
UnloggedStore WeatherArray;
WeatherReading NewestWeather;

// Guarded by historyLock. The count of readings stored since start is wide enough never to wrap.
std::array<WeatherReading, kHistorySlots> WeatherHistoryArray;
std::int64_t HistoryCounter = 0;

// Set once a reading that never reached the log has been dropped at the cap; cleared when the
// store is below the cap again, so a later loss is reported again.
bool capLossReported = false;

// The steps of parseWeatherPacket after decoding: `keep` puts the reading into WeatherArray.
template<typename Keep>
void store(WeatherReading reading, const Keep &keep)
{
    // Neither store is held across a park, and never both at once.
    bool droppedUnlogged = false;
    {
        SemaphoreLock lock(unloggedLock);
        droppedUnlogged = WeatherArray.full() && !capLossReported;
        if (WeatherArray.full())
            capLossReported = true;
        keep(WeatherArray, reading);
        NewestWeather = reading;
        if (WeatherArray.size() < kWeatherArrayCap)
            capLossReported = false;
    }
    if (droppedUnlogged)
        qCDebug(lcConsole).noquote()
            << QStringLiteral("weatherMod: parseWeatherPacket: WeatherArray holds %1 "
                              "readings; dropping the oldest, which never reached the log")
                   .arg(kWeatherArrayCap);
    {
        SemaphoreLock lock(historyLock);
        // The last holder takes the caller's reference: one count less to move on each reading.
        WeatherHistoryArray[static_cast<std::size_t>(HistoryCounter % kHistorySlots)]
            = std::move(reading);
        ++HistoryCounter;
    }
}

} // namespace

Semaphore &arrayInUse()
{
    return unloggedLock;
}

Semaphore &historyArrayInUse()
{
    return historyLock;
}

void wait(int ticks)
{
    waitTicks(ticks);
}

void setupWeatherThreads()
{
    myLightControl = std::make_unique<LightControlThread>();
    myGetHighLowThread = std::make_unique<GetHighLowThread>();
    myGetWeatherThread = std::make_unique<GetWeatherPacketThread>();
}

void getWeather()
{
    if (app().quitting || !myGetWeatherThread)
        return;
    if (myGetWeatherThread->State() == Thread::NotRunning)
        myGetWeatherThread->Run();
}

void refreshJustWeather()
{
    getWeather();
}

std::optional<WeatherItem> copyNewestWeather()
{
    SemaphoreLock lock(unloggedLock);
    if (!NewestWeather)
        return std::nullopt;
    return NewestWeather->copy();
}

WeatherReading newestReading()
{
    SemaphoreLock lock(unloggedLock);
    return NewestWeather;
}

std::array<WeatherReading, kHistorySlots> historyReadings()
{
    SemaphoreLock lock(historyLock);
    return WeatherHistoryArray;
}

std::int64_t historyCount()
{
    SemaphoreLock lock(historyLock);
    return HistoryCounter;
}

std::size_t unloggedCount()
{
    SemaphoreLock lock(unloggedLock);
    return WeatherArray.size();
}

UnloggedWrite writeUnlogged(const std::function<bool(const UnloggedReadings &)> &write)
{
    if (inFiber())
        unloggedLock.Signal();
    else if (!unloggedLock.TrySignal())
        return UnloggedWrite::Busy;
    const SemaphoreLock held(unloggedLock, SemaphoreLock::adopt);
    if (!write(UnloggedReadings(WeatherArray)))
        return UnloggedWrite::Kept;
    WeatherArray.clear();
    return UnloggedWrite::Emptied;
}

bool parseWeatherPacket(const QByteArray &reply)
{
    qCDebug(lcConsole).noquote() << QStringLiteral("weatherMod: parseWeatherPacket");
    WeatherPacketResult decoded = decodeWeatherPacket(reply, Date());
    if (!decoded.item) {
        qCDebug(lcConsole).noquote() << decoded.rejection->trace;
        return false;
    }
    // The framing step took the packet from the end of the reply.
    const QByteArrayView packet = QByteArrayView(reply).last(kLoopPacketLength);
    store(std::allocate_shared<const WeatherItem>(RecycledAllocator<WeatherItem>(),
                                                  std::move(*decoded.item)),
          [packet](UnloggedStore &into, const WeatherReading &reading) {
              into.pushPacket(packet, *reading);
          });
    return true;
}

WeatherReading storeReading(const WeatherItem &item)
{
    const WeatherReading reading = std::make_shared<const WeatherItem>(item);
    store(reading, [](UnloggedStore &into, const WeatherReading &kept) { into.pushWhole(kept); });
    return reading;
}

void resetWeatherStores()
{
    WeatherArray = UnloggedStore();
    NewestWeather.reset();
    WeatherHistoryArray.fill(nullptr);
    HistoryCounter = 0;
    WeatherHighLows.reset();
    capLossReported = false;
}

} // namespace weatherMod
