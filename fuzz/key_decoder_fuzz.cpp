// The key decoder on arbitrary bytes in arbitrary pieces, with each dialect
// that TERM can name: every key is a valid key, every key takes at least one
// byte (so decoding ends), and where the pieces are cut never changes the
// keys, as long as no wait runs out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using kelvaro::Key;
using kelvaro::KeyDecoder;
using kelvaro::KeyDialect;

void check(bool condition)
{
    if (!condition) std::abort();
}

bool isDecodedKey(int key)
{
    return kelvaro::isCharacterKey(key) || (key >= kelvaro::keyUp && key <= kelvaro::keyIgnored);
}

// Takes every key there is; at most one per byte fed.
void drain(KeyDecoder& decoder, std::vector<int>& keys, std::size_t bytesFed)
{
    while (auto key = decoder.next()) {
        check(isDecodedKey(*key));
        keys.push_back(*key);
        check(keys.size() <= bytesFed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    bool utf8 = provider.ConsumeBool();
    bool waitsRunOut = provider.ConsumeBool();
    const KeyDialect dialect = provider.PickValueInArray({KeyDialect::common, KeyDialect::st, KeyDialect::xtermHp});
    std::vector<std::string> pieces;
    std::string all;
    while (provider.remaining_bytes() > 0) {
        pieces.push_back(provider.ConsumeRandomLengthString(64));
        all += pieces.back();
    }

    // In pieces, sometimes with the wait running out between them.
    KeyDecoder pieceByPiece(utf8, dialect);
    std::vector<int> keys;
    std::size_t fed = 0;
    for (const std::string& piece : pieces) {
        pieceByPiece.feed(piece);
        fed += piece.size();
        drain(pieceByPiece, keys, fed);
        if (waitsRunOut && pieceByPiece.needsMoreBytes()) {
            pieceByPiece.flushAfterTimeout();
            drain(pieceByPiece, keys, fed);
            check(pieceByPiece.empty());
        }
    }
    pieceByPiece.flushAfterTimeout();
    drain(pieceByPiece, keys, fed);
    check(pieceByPiece.empty() && !pieceByPiece.needsMoreBytes());
    check(all.empty() == keys.empty());
    if (waitsRunOut) return 0;

    // All at once: the same keys.
    KeyDecoder whole(utf8, dialect);
    std::vector<int> wholeKeys;
    whole.feed(all);
    drain(whole, wholeKeys, all.size());
    whole.flushAfterTimeout();
    drain(whole, wholeKeys, all.size());
    check(wholeKeys == keys);
    return 0;
}
