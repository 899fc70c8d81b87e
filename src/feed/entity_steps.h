#pragma once

#include <string>
#include <string_view>

// Entity decoding as a series of whole-text steps, for the stretches of feed text where one
// step's output feeds another (see Decode_Entities). Linear in the length of the text.
namespace brindle::entity_steps {

using Text = std::u16string;
using View = std::u16string_view;

// Writes into out the text with every occurrence of find replaced again and again, the first
// occurrence being at `at`. The replacement must not contain find.
void replaceRepeatedInto(View in, View find, View replacement, std::size_t at, Text &out);

// Every step of the entity decoding in turn: the fixed entities and CDATA markers, each
// replaced repeatedly, then the references &#033; to &#255; one code after the other.
void decodeInto(View in, Text &out);

} // namespace brindle::entity_steps
