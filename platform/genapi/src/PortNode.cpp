/*
 * Moves register bytes between the node map and one of three sources: an attached chunk, the data
 * of the last event or the connected IPort. ReadFromDevice and WriteToDevice pick the source,
 * testing for a chunk port first and an event port second; they neither lock nor check access,
 * which Read and Write do before calling them. The port also lists the registers with cached
 * bytes, so that a write can drop those it overlaps. Attaching or detaching a chunk and delivering
 * an event call NotifyChanged, so their caller must hold the map lock.
 */
#include "PortNode.h"

#include <algorithm>
#include <cstring>

#include "Builder.h"
#include "NodeMap.h"
#include "Register.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

// Takes up to 16 digits, which fill 64 bits, and leaves id untouched on failure. "0x1A" loses its
// prefix, passes the length test as "1A" and gets the prefix back so that ParseInt64 reads it as
// hexadecimal, giving 26.
bool ParseHexId(std::string_view text, uint64_t& id) {
    text = Trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 16)
        return false;
    int64_t value = 0;
    if (!ParseInt64("0x" + std::string(text), value))
        return false;
    id = static_cast<uint64_t>(value);
    return true;
}

CPortNode::CPortNode(CNodeMapImpl& map)
    : CNodeImpl(map, NodeKind::Port) {
    m_CachingMode = NoCache;
    // The connected port may change its mode at any time: ask it every time.
    m_AccessCacheable = false;
}

bool CPortNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "ChunkID") {
        if (!ParseHexId(child.text, m_ChunkID))
            builder.Fail(child, "ChunkID '" + builder.Text(child) + "' is not hexadecimal");
        m_HasChunkID = true;
    } else if (child.name == "pChunkID") {
        builder.Link(*this, child, kStringKinds, EdgeKind::Value, [this](CNodeImpl* n) { m_pChunkID = n; });
    } else if (child.name == "SwapEndianess") {
        m_SwapEndianess = builder.YesNo(child);
    } else if (child.name == "CacheChunkData") {
        builder.YesNo(child); // chunk reads come from memory; nothing to cache
    } else {
        return false;
    }
    return true;
}

// A linked node takes precedence over the fixed id and is read on each call, so the id can change
// at run time.
bool CPortNode::ChunkID(uint64_t& id) {
    if (m_pChunkID)
        return ParseHexId(m_pChunkID->ReadString(false), id);
    id = m_ChunkID;
    return m_HasChunkID;
}

EAccessMode CPortNode::NaturalAccess() {
    if (IsChunkPort())
        return m_pChunk ? RW : NA;
    if (IsEventPort())
        return m_EventDelivered ? RO : NA;
    if (!m_pConnected)
        return NA;
    EAccessMode mode = m_pConnected->GetAccessMode();
    // Values above RW in the enumeration grant no usable access, so they become NA.
    return mode > RW ? NA : mode;
}

const uint8_t* CPortNode::Serve(int64_t address, int64_t length, size_t available,
                                const uint8_t* base) const {
    // Comparing the length with what is left avoids adding address and length, which could
    // overflow. With 16 bytes available, address 12 allows length 4, while 5 exceeds the 4 left
    // and raises the error.
    if (address < 0 || length < 0 || static_cast<uint64_t>(address) > available ||
        static_cast<uint64_t>(length) > available - static_cast<uint64_t>(address))
        Raise(ACCESS_EXCEPTION("Access to %lld bytes at 0x%llx lies outside the %zu bytes of %s",
                               static_cast<long long>(length), static_cast<unsigned long long>(address),
                               available, IsChunkPort() ? "the chunk" : "the event data"));
    return base + address;
}

void CPortNode::Swap(uint8_t* bytes, int64_t length) const {
    if (!m_SwapEndianess)
        return;
    // The device keeps words in the other byte order: reverse each word of up
    // to 8 bytes, or each 4-byte word of a longer block.
    int64_t word = length <= 8 ? length : 4;
    // A 2-byte value is reversed whole, a 12-byte block as three separate words.
    for (int64_t at = 0; at + word <= length; at += word)
        std::reverse(bytes + at, bytes + at + word);
}

void CPortNode::ReadFromDevice(void* buffer, int64_t address, int64_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    if (IsChunkPort()) {
        if (!m_pChunk)
            Raise(ACCESS_EXCEPTION("No chunk with this port's id is attached"));
        std::memcpy(out, Serve(address, length, static_cast<size_t>(m_ChunkSize), m_pChunk),
                    static_cast<size_t>(length));
    } else if (IsEventPort()) {
        if (!m_EventDelivered)
            Raise(ACCESS_EXCEPTION("No event with this port's id has arrived"));
        std::memcpy(out, Serve(address, length, m_EventData.size(), m_EventData.data()),
                    static_cast<size_t>(length));
    } else {
        if (!m_pConnected)
            Raise(ACCESS_EXCEPTION("The port is not connected"));
        m_pConnected->Read(out, address, length);
    }
    Swap(out, length);
}

void CPortNode::WriteToDevice(const void* buffer, int64_t address, int64_t length) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::vector<uint8_t> swapped;
    if (m_SwapEndianess) {
        // Swaps a copy, as the caller's buffer is const.
        swapped.assign(in, in + length);
        Swap(swapped.data(), length);
        in = swapped.data();
    }
    if (IsChunkPort()) {
        if (!m_pChunk)
            Raise(ACCESS_EXCEPTION("No chunk with this port's id is attached"));
        std::memcpy(const_cast<uint8_t*>(Serve(address, length, static_cast<size_t>(m_ChunkSize), m_pChunk)),
                    in, static_cast<size_t>(length));
    } else if (IsEventPort()) {
        Raise(ACCESS_EXCEPTION("Event data cannot be written"));
    } else {
        if (!m_pConnected)
            Raise(ACCESS_EXCEPTION("The port is not connected"));
        m_pConnected->Write(in, address, length);
    }
}

void CPortNode::Read(void* pBuffer, int64_t Address, int64_t Length) {
    GenICam::AutoLock lock(m_Map.MapLock());
    CheckReadable();
    ReadFromDevice(pBuffer, Address, Length);
}

void CPortNode::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    GenICam::AutoLock lock(m_Map.MapLock());
    CheckWritable();
    WriteToDevice(pBuffer, Address, Length);
    // Whatever was cached there is stale now.
    DropOverlapping(nullptr, Address, Length);
}

void CPortNode::AddCached(CRegister& reg) {
    if (reg.m_PortSlot >= 0)
        return;
    reg.m_PortSlot = static_cast<int>(m_Cached.size());
    m_Cached.push_back(&reg);
}

// Fills the gap with the last entry instead of shifting: removing A from A, B, C gives C, B, with
// C now at slot 0. A register not listed here is ignored.
void CPortNode::RemoveCached(CRegister& reg) {
    int slot = reg.m_PortSlot;
    if (slot < 0 || slot >= static_cast<int>(m_Cached.size()) || m_Cached[slot] != &reg)
        return;
    m_Cached[slot] = m_Cached.back();
    m_Cached[slot]->m_PortSlot = slot;
    m_Cached.pop_back();
    // Must come last: if reg is itself the last entry, the slot assignment above has just written
    // its old slot back.
    reg.m_PortSlot = -1;
}

void CPortNode::DropOverlapping(CRegister* writer, int64_t address, int64_t length) {
    // Collected first, so the walk over m_Cached is finished before NotifyChanged can have any
    // effect on that list.
    std::vector<CRegister*> stale;
    for (CRegister* reg : m_Cached)
        if (reg != writer && reg->Overlaps(address, length))
            stale.push_back(reg);
    for (CRegister* reg : stale)
        m_Map.NotifyChanged(reg->Owner(), true);
}

// Null data leaves the port without a chunk. Notifying matters when one chunk replaces another
// too, or dependents would keep values from the old one.
void CPortNode::AttachChunk(uint8_t* data, int64_t size) {
    m_pChunk = data;
    m_ChunkSize = data ? size : 0;
    m_Map.NotifyChanged(*this, true);
}

void CPortNode::DetachChunk() {
    if (!m_pChunk)
        return;
    m_pChunk = nullptr;
    m_ChunkSize = 0;
    m_Map.NotifyChanged(*this, true);
}

// Once set, m_EventDelivered stays true, so the port remains readable with the latest data until
// the next event replaces it.
void CPortNode::DeliverEvent(const uint8_t* data, size_t size) {
    m_EventData.assign(data, data + size);
    m_EventDelivered = true;
    m_Map.NotifyChanged(*this, true);
}

} // namespace GenApi_3_1::detail
