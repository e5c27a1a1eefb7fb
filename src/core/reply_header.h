// Which query a reply answers, as far as its header tells: the replies to
// the read-back and recall queries open with the header of their query
// ("C1:BSWV WVTP,...", "C2:OUTP ON,...", "WVDT M50,WVNM,..."), so that a late
// reply to another query can be told from the reply a query waits for.
#pragma once

#include <span>
#include <string_view>

namespace vq::core {

// False when `reply` opens with such a header and it is not that of `query`:
// another channel, another header, another store, or any of these headers
// for a query that has none (an identification). True for every reply
// without one of these headers, which cannot be told apart. Letter case and
// blanks before the header are ignored; a reply's header that names no store
// behind WVDT matches every store.
bool MayAnswer(std::string_view query, std::span<const char> reply);

}  // namespace vq::core
