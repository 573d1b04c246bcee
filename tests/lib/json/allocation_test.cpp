// The hot path of the feed (scan, walk, decode into fields that already have
// room) must not touch the heap. Counted by replacing the global allocator
// for this test program.

#include <gtest/gtest.h>

#include <string>

#include "lib/json/record.hpp"
#include "support/allocations.hpp"

namespace tarnel::json {
namespace {

const std::string payload = R"({"tx_id":"9F3A1C2B7D4E5F60718293A4B5C6D7E8F90123456789","SOURCE_ASSET":"BTC.BTC",)"
                            R"("target_asset":"ETH.USDC-0X1234ABCD","last_height":18273645,"count":3,"quantity":10,)"
                            R"("\u0069n":"150000000","out":"0","extra":{"nested":[1,2,{"a":"b"}]},"halted":false})";

TEST(Allocation, ScanningWalkingAndDecodingIntoRoomyFieldsAllocateNothing) {
    std::string tx, src, dst, in;
    // Reserving room up front means decoding only writes into existing capacity, so any allocation
    // counted later comes from the JSON code itself.
    for (std::string* s : {&tx, &src, &dst, &in}) s->reserve(64);
    std::int64_t height = 0, count = 0, quantity = 0;
    bool halted = true;
    Raw extra;
    extra.bytes.reserve(64);
    std::string_view key;
    Value v;

    // The count is taken after all buffers are set up, so only parse, the member walk and the
    // decode are measured.
    const std::size_t before = tarnel::testing::allocationCount();
    const auto doc = parse(payload);
    ASSERT_TRUE(doc);
    Members m(*doc);
    int n = 0;
    while (m.next(key, v)) ++n;
    Record r;
    r.field("tx_id", tx).field("source_asset", src).field("target_asset", dst);
    r.field("last_height", height).field("count", count).field("quantity", quantity);
    r.field("in", in).field("extra", extra).field("halted", halted);
    const Status status = r.decode(payload);
    // The difference covers the whole hot path in one measurement, so a single allocation anywhere
    // in it fails the test.
    const long used = tarnel::testing::allocationCount() - before;

    EXPECT_EQ(used, 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(src, "BTC.BTC");
    EXPECT_EQ(in, "150000000");
    EXPECT_EQ(quantity, 10);
    EXPECT_EQ(extra.bytes, R"({"nested":[1,2,{"a":"b"}]})");
    EXPECT_FALSE(halted);
}

}  // namespace
}  // namespace tarnel::json
