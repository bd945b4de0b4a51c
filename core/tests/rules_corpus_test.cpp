// The cleanup rules over a generated corpus: each output's fingerprint, taken
// from the rules before they were made faster. A rule that changes what it
// writes fails here with the case, and prints the whole table as it is now.

#include <orvane/core/rules.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/rules_corpus.hpp"

namespace {

using orvane_core_tests::fingerprint;

// One expected fingerprint per corpus case, in corpus order; the array size also sets how many
// cases are generated. Entries sit five to a line in the same form the failing test prints, so a
// deliberate change of output is recorded by pasting the printed table over this one.
constexpr std::array<std::uint64_t, 600> kFingerprints = {
    0x161667939f5e70d3u, 0x6efb0ea016aa09c3u, 0xce8aa6ea7deedff0u, 0x98ee270d945a64bbu, 0xbbffd9b075a4a048u,
    0x51027662fc1cad98u, 0xddafea2f03bb0fd8u, 0x82dcf18c9d9a9732u, 0x784178d06601ed2eu, 0xbd9b6210decdafd0u,
    0x8b0daa85b9179db1u, 0x97e0c34a99225164u, 0x5e967afa8d174c9bu, 0x9a72f77d78777837u, 0x09fe73a070bb6763u,
    0xf3bc4e342dd0379fu, 0x9741e072f7d35ee6u, 0xa1529c3953aec6bau, 0xf668a1c77f3536f2u, 0x0aea159b2999a289u,
    0x6e2e5b97811958fcu, 0xf20000996896c8e0u, 0x5e82b8f823f3592eu, 0x7bad634a8afe048cu, 0x1668d88947d3c2e2u,
    0xf89c47b7b9e6a639u, 0x00e13b051e398b78u, 0x21778a3634655102u, 0xa984ad48183f1070u, 0x8978bd072589f5aeu,
    0x48608274fc4c8f4fu, 0xa7390ce2d2ac38cfu, 0x6f9daa96202539d7u, 0x0826b03bca7c3c08u, 0xbd339dec88d9f6b3u,
    0x479f2c00e04a700du, 0xfdad771d8f518709u, 0xf8eea412c25584fbu, 0x25c986b25069134cu, 0xb0f3f996f94cd997u,
    0x515e33b29f68c69au, 0xdf6bb6a11d8f6abau, 0xb35101f941f8a1d4u, 0x0958ed8d52bdc126u, 0x14168c92904e98d6u,
    0x2e45cc6140ef5a97u, 0xc8166cd938061c34u, 0x64b457ca35cccad0u, 0x5802ceaf3e556aacu, 0xcc19508074886947u,
    0x83486866842d94c6u, 0x1ff29d8d8a17b7cbu, 0x611d188c18759b96u, 0x6c78f2e5d94bebeeu, 0x95d814b98040e197u,
    0x4cd21570b8c66018u, 0x108e6eea5bbb171du, 0xe7d6639b5927a900u, 0x63cf2835c4afd464u, 0x823139e7fa081cd5u,
    0xdf798b1f82652c9eu, 0x8c2079b7a84fe783u, 0x107f0f6c75f182b9u, 0xa319dbdb9b2a526eu, 0xf7dcd8fd4e33711au,
    0x96136e181bc7afd9u, 0xf87b94a0020da043u, 0xfc444cdda8db5fe9u, 0x4be063bf2fa36cd8u, 0x5372fb16f20350e8u,
    0x008cc3a3d1366172u, 0x34a54427ec24d281u, 0x71cce77cb92fdff2u, 0x142357e7c89e86a9u, 0x6f8323a00c167b00u,
    0x1de1007272fca3a8u, 0x4b7606e058f73e0au, 0x0d141022109aa12cu, 0x964706c7d4663270u, 0x2fda9bd2d5155e27u,
    0x8d4917315dd655f2u, 0x2f9b11e68ef9e9dcu, 0xc8d02a5dd6ef3594u, 0xe516237b123fc512u, 0x7d776c62e506b30du,
    0x779344d59d296096u, 0x505ae70d9c89d731u, 0x08af83911da141f2u, 0xaf85b96e6510d209u, 0x3cf0cf357b85f3e9u,
    0x77840b7c4984ec99u, 0xd7e4de84149330b5u, 0x441abf05a66025b3u, 0xbf62bce8807c8555u, 0x722ec4198ac21235u,
    0xbcd4ba212f9b7f32u, 0x9d95a8e73773c7d1u, 0xf17c93d45729f907u, 0x4934e3a5282ce61au, 0xc1b5852ed17d21f4u,
    0x49cc1265ef131906u, 0xd522958844f194e1u, 0x812d4ed6ad8cd7a5u, 0xd06c09009cfd6e5eu, 0x75db69e9330c8d68u,
    0xc8d0d2a468897f1au, 0xb2f81a07166efea9u, 0x8a183be543deab12u, 0x08176fb7775afba4u, 0x7e51e35ad536b84bu,
    0x9291dbb093c6ccddu, 0xd362974e4402af88u, 0x5f535f3af90c3ac2u, 0x2195d8dbf660eadeu, 0xd26e896826c1367du,
    0xf33455929641672bu, 0xd55427f0a59734f8u, 0xcf9cb35290968288u, 0x348d0f56fea48471u, 0x33f5452f4befd1e9u,
    0x0d5d09715b1d12a4u, 0xf9073d815938fa94u, 0xd6c59428b3a8ac3fu, 0xc358a32c4407a43eu, 0x2aeae70e4aed2a55u,
    0xd903176b8ca1f596u, 0xf0cc7675a030f041u, 0x57ebcf62385d285cu, 0xa01eff29eaab2367u, 0x8dad0f7520632f05u,
    0x3cec324f225d04e9u, 0xdb845271ff7f80bbu, 0xd4215cac1f5b6346u, 0x1cc5761c4b43d67bu, 0xbfad6a6d9dd1dc81u,
    0x76b302f37e338d82u, 0x921fd38038c73de8u, 0x3018de64c8b99636u, 0x954da17230f571d0u, 0x13b74c28503529a2u,
    0xa56de2af31f5edffu, 0xee1673df4abf53aau, 0x99e827940f913047u, 0x38faddaccbd59429u, 0x1355fea522630758u,
    0x3c00ddf77e88e872u, 0x06c83491ea226ed3u, 0xea55a0663942d430u, 0xb2df55e27ddf0b7fu, 0x8fff3cd68c32fd93u,
    0xf4065389330b6d4bu, 0x7ac173aee7446390u, 0xb3b0aede9af29445u, 0x3eca2d477ef5b4c1u, 0x9163d7127a67802du,
    0x31faa8440c787942u, 0xd0d6543fbeea7dcbu, 0xe0a3218acff82aaau, 0xbd4cf94319c73244u, 0x81e1cba69dbc6790u,
    0xedf103ae6678fd6au, 0x813bd007f4ca6b2fu, 0x19730e79e1c168f8u, 0xca1629ae55394e0fu, 0xe5561d921f58f2f2u,
    0x3c2c176647ef3fdbu, 0x05178944c455f22cu, 0x8d716d4a79197636u, 0x1e3554ee2ad655c7u, 0x78f21c03791d37fdu,
    0x5f3df4c8ae0c1a97u, 0x48ffdef05f0e3ddfu, 0x7b47853461196c79u, 0xb1f8cf6509ccd982u, 0x7fa483dd07913395u,
    0xf6e9523b186a7580u, 0x798c5c12a83908e0u, 0xf5daefa63bf74612u, 0x4eca467fa3ee18d5u, 0xfa40bf68d92606c5u,
    0x5c87b783db08b3a6u, 0x02fd8466f8c959acu, 0xbfa67a838fcba4c8u, 0x31c1eb0b7c25962cu, 0xd9a61932a00f15d7u,
    0x1c8008d1056d00c5u, 0x119cf936679bf05cu, 0x19a46b1cb9a13a2cu, 0x0c555960a80f83eau, 0xeaed700672406eeeu,
    0x50d7a5763b49cd4fu, 0xa55b02768be88c3eu, 0xebf2a514eb4c19dcu, 0x554de922119c610au, 0xa4452206acabef0cu,
    0x12e20b9023a3e893u, 0x2ccf4c9a41842766u, 0xa0f2bb23d0dc31bbu, 0xe66dec7e2b67610au, 0xda98fb332149d61fu,
    0x615eb8381bda93c4u, 0x84567efd2eac404eu, 0x01a00b04a512cfd3u, 0x1b55a758088c783cu, 0x6be90243fb5515b0u,
    0x25a2a5f0aaa47f6bu, 0x12055887242eccf5u, 0x9838cbe8b079ba4du, 0xa9cf63df545ac654u, 0x0302750b163043b3u,
    0x5f122a662bd915adu, 0x8838d858fcf8e0c8u, 0xdc6ad76c8a50903bu, 0xb5456413bcb85504u, 0xd4378f23695a6f01u,
    0xc7df3cbd4f220789u, 0x132d6acda2c1da34u, 0xe1a105e793ec3f01u, 0x243aa82f9d37ca42u, 0xbcfb35e9d878a8d0u,
    0x34627c62b72acb68u, 0xef521010fbaca4ddu, 0xf698c3cfd43b7d09u, 0xc14f8c7403b219d8u, 0x0c67e9b3d9dd58edu,
    0xf4125ee114cd1e21u, 0x448b3057c685d35eu, 0xb3378cac7973ba98u, 0xce46912e4e1620fbu, 0x55683b9e28f785beu,
    0xb7133a56047d38e0u, 0xd8fe26b3644a730bu, 0xd198b6b22a13871bu, 0xef62a8dd06badf84u, 0xe3212e75c8bcb723u,
    0xeccd8b2d5c1aafa0u, 0xa520427f796fc20au, 0x2674887a63eac972u, 0xeb5e1d0f50765f5cu, 0x4274a4cb0d185bf3u,
    0xe72494153cfba42au, 0x44fd0f88b4f26b1cu, 0xcd20fe874c93615bu, 0x70f73db6cd3e60a3u, 0xf5612058747ca3bbu,
    0x1eee996d0313050fu, 0x130e4b773545fc1cu, 0x6ac1a3754e18b4b6u, 0x07f89407b4ba0c0au, 0x9a0fb3446846e295u,
    0xd0b81f2b882bfeceu, 0x042a8d5ee4ac16a7u, 0x01b889ed87fd5542u, 0x7c93a6925d75e736u, 0x9ec6cba0b9777842u,
    0x0b101c07b75a47d1u, 0xea9481aaf31109d2u, 0x9f1666dd8cd700adu, 0x707db4ff0c625005u, 0xff1a254eb66dcc6eu,
    0xa6de5fc6276bdc25u, 0x523beeeb2df0202au, 0xa9c0a4d96718d6fau, 0x840d5ab06296b055u, 0x300f17ec409e2e42u,
    0x95a2d672f49b35c0u, 0x15e69b0dea1c8856u, 0xf260415ac0065954u, 0x49384523fc2ef57au, 0x78525a739990c610u,
    0x8f37e20cc84afda7u, 0x9e4d30288cb99185u, 0x20a47424dc0bb902u, 0x9f55252bee878343u, 0xdbd2ca8417cee799u,
    0xddd44a0255e00d74u, 0xbc9d21abd1973e32u, 0x15b7425d9209e3f5u, 0x3bf1ebf4dc4e2e4du, 0xceae1492487b8ee9u,
    0xb8d4538719a80feeu, 0xc1da7c15c0492837u, 0xb2e6601f7f914ad3u, 0x0d7f74330b1368d4u, 0x70b7ee65ca242071u,
    0xa587c39bed370537u, 0xf5058848f980f4a0u, 0x641851a12475ba05u, 0x358350b4577944acu, 0xdc12e3598e20c51du,
    0x624603a9e4881900u, 0xa2cac7e9b60fb4a2u, 0x455e1491a159f05du, 0xef78766b87b43eb5u, 0x03462661ffc42d5fu,
    0xeaa8b3b711dd681bu, 0x70223fee2487d019u, 0xe4039c667d5a7684u, 0x0c5c4477c396ef88u, 0xd0fc72b168162c76u,
    0xd6d6679539e53b31u, 0x3bb02f30ab080df0u, 0x2f20d269eca25bc5u, 0x863e50713a6994a3u, 0x034b325b76ec5a97u,
    0xce0c3955e53b712eu, 0xc01bc2093fefc716u, 0x2fda9bd2d5155e27u, 0x26e5b95ebc58d37au, 0xfd28853627650ebfu,
    0x66255ce57243bb2au, 0xfff9078435dc5a1cu, 0xceee2017befeb915u, 0x572725f8c565440du, 0x696bb9f0a49ef612u,
    0x906cf814f06b6fd5u, 0xb0b016f754bd608bu, 0xa9ea8454e26ac0d3u, 0x823aed5ffee65477u, 0x91b2cfc501a7d25au,
    0x83a9096bd213c1bfu, 0x8f03565884fc53b6u, 0x2c750ee8e47bdd05u, 0x1620f8a18c07554du, 0x1be1edc712ec4dbdu,
    0x58478395e01a2bfdu, 0xf5d3681dbd66f66bu, 0x5c1dafcdb87ddf6bu, 0x7edc624e7a4fded7u, 0xfd87cf28a84129e7u,
    0xee368f76de14edc6u, 0x1f9901d3f8bee6f0u, 0xc39433d33fb74b6fu, 0x93dd2215eb838fafu, 0x5dd3524fbde66b29u,
    0x9b769669327d64a6u, 0xff5824e89329132au, 0xccaf2c2e54465f93u, 0xab17aab1d7bf4386u, 0x45b69f3eac10b84du,
    0xb3f0ce31f9dc7b7du, 0x3c9efbd8a1f8ccbfu, 0x72ddc3337e2d2f06u, 0x7812fc615236b2f5u, 0xaf640c4c86023e1cu,
    0xd3a3f184fc351078u, 0xe8e0297fa489bfd0u, 0x13fa6cf76b0958e6u, 0xdb4696faeec3af6au, 0x1d4e7e8b7e45da5au,
    0x5b8ce1d920fabe62u, 0xdf1df1611c00b590u, 0x5359e43a65ebb153u, 0x3add34f210c9325bu, 0x9791626ea6b74205u,
    0xb037a0afaae68f2bu, 0xfc24b24c969fb8f7u, 0x7082e0058a4768e5u, 0x23bc5c338f5ca9f4u, 0x5e6ee28095d6f477u,
    0xb230e59ae1582edfu, 0x6ed51aad5a0f2972u, 0x221ae24cfb2f59dbu, 0x7d44e50a641eef79u, 0x1aa020a26e9663d8u,
    0xb9671b45e246ad8eu, 0x1be9e0f0736a3c6du, 0xbe810da17a0b77f0u, 0x4c2e29b5bda39ef7u, 0xd4fec086be9fbff0u,
    0x68fa75cf2fded8eeu, 0x6bb6e2800ac65f49u, 0x06b27fb8b509258bu, 0xa0402881517c609du, 0x3a8815f86426c8fbu,
    0x41f3cf71e4816b1au, 0xe00bb29b36f377a3u, 0x14167e698dcb5a6eu, 0x72146e9333796931u, 0x0beeee81744078b4u,
    0x728abfa4199658bfu, 0x4e15cf7d10580a7bu, 0xe96b318548b3457bu, 0x501922a27cb192b0u, 0xe4af0c63fc392dabu,
    0x5846225860dbc981u, 0x8fa05886dd8ac224u, 0x713098cc5aca55fcu, 0xfe5b0ff5d3debd84u, 0xba1ff2c21789224au,
    0x71dd1a2bc7037266u, 0xffe826799349f38du, 0xda0cfc3ae5b29362u, 0x6e15091b855d32fbu, 0xf0ac0e2eba541bd3u,
    0xffb7607982592bb3u, 0x7e229444c2bec342u, 0x4c55941f930c671du, 0xef1a476dd870da2eu, 0x886010ca11355a98u,
    0xd9fef2fefc8a41a5u, 0x42f27c6a79eaa084u, 0x5d3aa5a85320d2aau, 0x52e353c90d5f5c04u, 0x600e55fa39dd8ff7u,
    0xe6c7ddeb8a1644a7u, 0xffe0f9d2c1d4caddu, 0x1b2013ab914e0a0du, 0xde020ae4406402d1u, 0x0f3effcf946f6556u,
    0x07739d95c41c49b6u, 0x995ad3ae93e36f73u, 0x98c987de69007baeu, 0xd13561265131c03au, 0x781513da524c4c68u,
    0x54044dd0df8fd41eu, 0xdec31a0ec2f77610u, 0xf57706f5c4c09375u, 0x606ad63e8e480a33u, 0x49b114aecfda61fbu,
    0xea01dee780ad8adau, 0x79aacf1f7cc8388au, 0x6b21602ad911d3b0u, 0xeb1bd5c7bdfb4881u, 0x4a758963d5cc01d9u,
    0x619c1a707667f439u, 0xcb845e9e4a953eb0u, 0x56b12a13e91ff8fau, 0x5bc183341fa87dffu, 0x2207db3d169f4549u,
    0x7aee89a65aa37b43u, 0x1ecaf0fefc705563u, 0x331bd82416cb942eu, 0xdf18e6cc67fffcb9u, 0x6f4025f7c469a03fu,
    0x4afca26656b30ce4u, 0x8228940282460c8du, 0x893dabfce8e26c92u, 0x346acdd387996438u, 0x80ed13713376e5a0u,
    0xe34253e2305da04bu, 0x8db01142f7ec0ba9u, 0x2019eb84efcf459cu, 0xa1732022f60e606cu, 0xbcc5d927c2eb3dc9u,
    0x45b07c33e2351010u, 0x91b6bc146e5b0b38u, 0x7807dedbe12d4e74u, 0xddc4326177922df7u, 0x555b095d162e9d08u,
    0x3a6446ba29e01b9bu, 0xcc99a0e500e70fc8u, 0x1be096013077cda4u, 0xe8085f381381a2c4u, 0x9ff7a6bb96668161u,
    0x8cf6365b739f30a1u, 0xc8cf55cb92d29346u, 0x181437069bb14223u, 0x2e4837d537082e0fu, 0xb1eff846487bdb36u,
    0x15a852e9f9a50fa5u, 0x8588de36a0eef63au, 0x8ecb0fd16da7ee0fu, 0x8855b8857bee0025u, 0x2280086cacd927beu,
    0xb94148f808a1a13cu, 0x28d6c545755147dcu, 0x581610252faf11f9u, 0x55110717182b7532u, 0xa2984be5c66139abu,
    0xcbe855d95ca94cb4u, 0x293b4548b0ecf10eu, 0xda90a1dc417eb919u, 0x89405b10d599ba12u, 0x4bdcba936757a30cu,
    0x7bbe6748ab20119bu, 0x6e5cbe3892838fa7u, 0xaf380d9464d647c5u, 0xafdb186604b71cb5u, 0x117c4aafa3310193u,
    0xd02b816fab6b7e15u, 0x48cf1e08cef875ffu, 0x2526841152008043u, 0xe85e5f711b7c6b27u, 0xfa8f4caba03b72c4u,
    0x2ef9e865d7617e5fu, 0x081a8b5decae0824u, 0xa8711f1e74c927f4u, 0x9d1f8cca70935b91u, 0xe8f68486f69f3009u,
    0xa260d617739f0630u, 0xa559e0c0b36982f0u, 0x3ff58a6bb539c122u, 0x9f622a883f2a840eu, 0x0f4f788df2b0f5f9u,
    0x13fb9aae4b6fea0cu, 0xb7b00ff8a72d1a92u, 0x8294ba649ed58e25u, 0x7723daf12dc688ecu, 0x05cc397f6bb42746u,
    0xc3bc2df435377c2eu, 0xd5277fe2dc30ef06u, 0x3cf8a6b47fddf8e7u, 0xd78127bef820b3ebu, 0xe1e0cde659a24007u,
    0x2177e8a9487f033fu, 0xb7de966b08ab5cffu, 0xdfa737e66bc0b599u, 0x6e10c28d8028021cu, 0x95a712e2360c0464u,
    0xca3b17c4ae1189c8u, 0xc79113f67a293085u, 0x354bc1cc5e4b662bu, 0x35836b3461ff952du, 0x900c8d28d494031eu,
    0x4ed6babab236e9d4u, 0x00c39b4b7f68a18eu, 0x1ff8c8ae22fb6794u, 0x54407ae6558aa347u, 0xf7ee5f7cdefdaf8fu,
    0x565ce0588be429aau, 0xdaa596a1f56cff82u, 0x6fc3a375a82b27c0u, 0xb6006866dc5402deu, 0x181ee26b370697edu,
    0xc049c0192cf36311u, 0xf9b1a1803995304au, 0x5722c2a3fe0c1dafu, 0xb569ecb817943244u, 0x5c5c8be5566f672au,
    0x001ba0f85840f1bbu, 0x801babcb36bceccfu, 0x5b145205f24733f4u, 0x82bb4ed035735e6du, 0xac42a4ac01ae5c09u,
    0xbec401bbb80f7c82u, 0x5cc86a4043f1f83au, 0x61b0307fabe2c67du, 0x2aadb6929c990323u, 0x27d2431488c7b0bau,
    0x6614b69022a52b09u, 0x0d6aa9e0f1c656acu, 0x5062a20b078660dcu, 0x25469c1e7b58aaa4u, 0xf618038c00be430au,
    0x141e7d66a3ab3a92u, 0xfebdcfd8578b5b90u, 0x1654a639cb02b28au, 0x1f4414ba7168a931u, 0xf90b3c94bd1dbc76u,
    0x3f1e6d56377fd6bbu, 0xf4efc83b68bfaaefu, 0xcbf549af2d6560c1u, 0xca62b33232565d93u, 0xdaabd7d57554a494u,
    0x6c1afc183415b1a8u, 0x2458063d2ca565b4u, 0x86c33d74a25c7c1eu, 0x4a5d833b79be53d1u, 0xb6cfb660ce75288eu,
    0x3e1f5bd22ce91619u, 0xe21b6933ba72a704u, 0x8876d6262ba2fb12u, 0x241422e8e0bcba8bu, 0xc89a87b88b390becu,
    0x3b699ec3facdb1bau, 0x15e0eef612002606u, 0xee6a02a8e955dd6au, 0x9afffed44a2e36edu, 0xf584c8e5e75ae4cdu,
    0x15dc776486f8a374u, 0x44ef1526bf1d8106u, 0x3f2f68a13bb3fbb4u, 0xcbf29ce484222325u, 0x4041b5450aeeddb1u,
    0x208521ca32828254u, 0x2dac27e3d82a2f53u, 0x353863ff2503c901u, 0x8c897b74f3ce41c4u, 0x4ea1b463cafea882u,
    0xc2012ef5f095c856u, 0x1eff89cf00a81c37u, 0x75ef4ad4eda61be7u, 0xd7c21a4df93a776du, 0x0581174b7b9f46ccu,
    0xa6e10f5f19771d10u, 0xfb84cc4f87608e95u, 0x2756949bb2ba75f8u, 0xc89eedba81b1b7a1u, 0x5bd39b350f6e8a1eu,
    0xff9402524a157ef7u, 0xcd2cc0cc475c7c8cu, 0x80bed80a0bc1ac21u, 0xa2b32207ecd38127u, 0xaf640c4c86023e1cu,
    0x855b4293ca7aad90u, 0x716e9e6db09a93a3u, 0x878af8d7e70f45adu, 0x79793e60bbe74a90u, 0x65cd5b7c9c32a853u,
};

// Makes a text fit on one failure line by writing each line feed as two characters, a backslash
// and n; every other byte, tabs and UTF-8 included, is copied as is, so a, line feed, b prints as
// a\n b without the space.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

// Runs every corpus case through rules::apply and compares the fingerprint of its output with the
// stored one. The loop never stops early: it keeps building the current table after failures, so
// the printout at the end covers all cases.
TEST(RulesCorpus, EveryOutputAsBefore) {
  // Each case names its dictionary by an index into this list.
  const auto dictionaries = orvane_core_tests::corpus_dictionaries();
  // The corpus is asked for as many cases as the table holds, so case i lines up with
  // kFingerprints[i]; each case carries its text, a dictionary index and its own switches.
  const auto corpus = orvane_core_tests::rules_corpus(kFingerprints.size());
  // Counts every mismatch, including those past the report limit.
  int failures = 0;
  std::string table;  // the fingerprints as they are now, for a change that means to alter outputs
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const auto& c = corpus[i];
    // Each case supplies its own switches and dictionary, so a single loop covers every
    // combination the generated corpus holds.
    const std::string out = orvane_core::rules::apply(c.text, dictionaries[c.dictionary], c.switches);
    // Only this 64-bit digest is compared, not the text, which keeps the stored table small.
    const auto got = fingerprint(out);
    // Formats like the array literal: 16 zero-padded hex digits, a u suffix and a comma, then a
    // line feed after every fifth entry and a space otherwise. For i = 4 and a digest of 0x1f this
    // appends 0x000000000000001fu, followed by a line feed.
    table += fmt::format("0x{:016x}u,{}", got, i % 5 == 4 ? "\n" : " ");
    // A match moves on without touching the counter. A mismatch always increments it, but because
    // of the short-circuit only the first five are reported: the sixth mismatch makes failures 6,
    // which is over 5, and skips the report.
    if (got == kFingerprints[i] || ++failures > 5) continue;
    // ADD_FAILURE is non-fatal, so the test fails while the loop goes on filling the table; the
    // message gives the index, the dictionary and both texts with their line feeds shown.
    ADD_FAILURE() << "case " << i << " (dictionary " << c.dictionary << "): \"" << shown(c.text)
                  << "\" gave \"" << shown(out) << "\"";
  }
  // Printed only when something changed; the count covers all mismatches, and the table holds
  // every case's current fingerprint, ready to replace kFingerprints.
  if (failures > 0) std::printf("%d outputs changed; the fingerprints now:\n%s\n", failures, table.c_str());
}

// The same dictionary object, changed between calls, matches by what it holds now.
TEST(RulesCorpus, AChangedDictionaryIsReadAnew) {
  // A mutable copy of the built-in dictionary, used through its own apply, which unlike
  // rules::apply leaves sentence capitals alone, as the lower-case ship shows.
  auto dictionary = orvane_core::dictionary::Dictionary::seed();
  EXPECT_EQ(dictionary.apply("ship orvain now"), "ship Orvane now");
  // An entry pairs a canonical spelling with its heard forms; a new one takes effect on the very
  // next call, with no rebuild step.
  dictionary.entries.push_back({"Kubernetes", {"kube"}});
  // Both entries now match in one pass, and words the dictionary does not hold keep their place.
  EXPECT_EQ(dictionary.apply("ship orvain kube"), "ship Orvane Kubernetes");
  // The front entry is the Orvane one, as the next check shows; replacing its heard forms with
  // ship makes ship map to Orvane.
  dictionary.entries.front().heard = {"ship"};
  // orvain is no longer a heard form, so it stays as typed, while ship and kube are both
  // rewritten.
  EXPECT_EQ(dictionary.apply("ship orvain kube"), "Orvane orvain Kubernetes");
  // The copy keeps its own entries: clearing the original below leaves the copy still matching
  // ship and kube.
  const auto copy = dictionary;
  dictionary.entries.clear();
  // With no entries the text comes back unchanged.
  EXPECT_EQ(dictionary.apply("ship kube"), "ship kube");
  // The copy still holds both entries as they stood before the clear.
  EXPECT_EQ(copy.apply("ship kube"), "Orvane Kubernetes");
}
