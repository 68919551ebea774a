/*
 * Ranks how well bytes of unknown charset read as text, and offers the table of charsets to try. A
 * caller steps pair_score through a text with one shared position; pair_score checks the byte
 * ranges of the layout, moves the position and leaves the points to that layout's scoring
 * function. Those functions therefore rely on lead and trail bytes that were already checked. The
 * common-character tests work on decoded code points instead, and locale_language gives a language
 * from the environment. Apart from the two sorted character lists, which are built on first use,
 * no state is kept between calls.
 */
#include <base/charset_candidates.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace vornak {

namespace {

using L = CharsetLanguage;
using K = CharsetKind;
using P = PairLayout;

// CP950 reads what Big5 tools write and CP949 what EUC-KR tools write: each is a superset.
// Pairs by language: the DOS page beside the Windows page of the same language, since a zip made on
// Windows holds the DOS page of the language whose Windows page its other texts use.
constexpr std::array<CharsetCandidate, 23> kCandidates = {{
    {"UTF-8", L::kAny, K::kUnix, P::kNone},
    {"CP437", L::kWestern, K::kOem, P::kNone},
    {"CP850", L::kWestern, K::kOem, P::kNone},
    {"ISO-8859-1", L::kWestern, K::kAnsi, P::kNone},
    {"CP1252", L::kWestern, K::kAnsi, P::kNone},
    {"CP852", L::kCentral, K::kOem, P::kNone},
    {"CP1250", L::kCentral, K::kAnsi, P::kNone},
    {"ISO-8859-2", L::kCentral, K::kAnsi, P::kNone},
    {"CP866", L::kCyrillic, K::kOem, P::kNone},
    {"CP1251", L::kCyrillic, K::kAnsi, P::kNone},
    {"KOI8-R", L::kCyrillic, K::kUnix, P::kNone},
    {"CP737", L::kGreek, K::kOem, P::kNone},
    {"CP1253", L::kGreek, K::kAnsi, P::kNone},
    {"CP857", L::kTurkish, K::kOem, P::kNone},
    {"CP1254", L::kTurkish, K::kAnsi, P::kNone},
    {"CP862", L::kHebrew, K::kOem, P::kNone},
    {"CP1255", L::kHebrew, K::kAnsi, P::kNone},
    {"CP775", L::kBaltic, K::kOem, P::kNone},
    {"CP932", L::kJapanese, K::kDoubleByte, P::kShiftJis},
    {"EUC-JP", L::kJapanese, K::kUnix, P::kEucJp},
    {"GB18030", L::kChinese, K::kDoubleByte, P::kGbk},
    {"CP950", L::kTraditional, K::kDoubleByte, P::kBig5},
    {"CP949", L::kKorean, K::kDoubleByte, P::kUhc},
}};

// Both ends are inclusive.
bool in(unsigned b, unsigned first, unsigned last) {
    return b >= first && b <= last;
}

// Scores one Shift_JIS pair, lead b and trail t. The rows that hold several kinds of character are
// split by trail byte in the switch; rows of one kind are handled by lead byte alone below it.
int shift_jis(unsigned b, unsigned t) {
    switch (b) {
    case 0x81:
        if (t == 0x5B || in(t, 0x52, 0x5A)) // the long vowel mark, iteration marks
            return 4;
        return t <= 0xAC ? 0 : -2;
    case 0x82:
        // Hiragana scores as running text. The next line gives full-width digits, capitals and
        // small letters 0, as ASCII gets, and the gaps between them -4.
        if (in(t, 0x9F, 0xF1))
            return 4;
        return in(t, 0x4F, 0x58) || in(t, 0x60, 0x79) || in(t, 0x81, 0x9A) ? 0 : -4;
    case 0x83:
        // Katakana ends at trail 0x96; Greek fills the rest of this row.
        return t <= 0x96 ? 4 : -6;
    case 0x84:
        return -6; // Cyrillic, box drawing
    case 0x87:
        return -3; // NEC's circled numbers and units
    case 0x88:
        // Level 1 kanji begin in the middle of this row, at 0x889F.
        return t >= 0x9F ? 4 : -6;
    case 0x98:
        // Level 1 ends at 0x9872 and level 2 begins at 0x989F, so this one lead byte yields 4, -6
        // or 2.
        return t <= 0x72 ? 4 : t >= 0x9F ? 2 : -6;
    default:
        break;
    }
    if (in(b, 0x89, 0x97))
        return 4; // JIS level 1 kanji
    if (in(b, 0x99, 0x9F) || in(b, 0xE0, 0xEA))
        return 2; // level 2
    if (in(b, 0xED, 0xEE) || in(b, 0xFA, 0xFC))
        return -2; // IBM's extensions
    if (in(b, 0xF0, 0xF9))
        return -8; // user-defined
    // Leads 0x85, 0x86, 0xEB, 0xEC and 0xEF end here.
    return -6;
}

// Scores one two-byte EUC-JP pair on the same scale as shift_jis, so that the two Japanese
// readings can be compared. The long vowel mark is A1 BC here and 81 5B there, and both score 4.
int euc_jp(unsigned b, unsigned t) {
    if (b == 0xA1) {
        if (t == 0xBC || in(t, 0xB3, 0xBB))
            return 4;
        return t <= 0xDB ? 0 : -2;
    }
    if (b == 0xA2)
        return -2;
    if (b == 0xA3)
        return 0;
    // Hiragana is row 0xA4, katakana row 0xA5.
    if (b == 0xA4 || b == 0xA5)
        return 4;
    if (in(b, 0xB0, 0xCF))
        return 4;
    if (in(b, 0xD0, 0xF4))
        return 2;
    if (in(b, 0xF5, 0xFE))
        return -8;
    // Only leads 0xA6 to 0xAF are left: Greek, Cyrillic, box drawing and unassigned rows.
    return -6;
}

// The first three rows that GB2312 and KS X 1001 share in shape: punctuation, then symbols, then
// full-width ASCII.
int first_rows(unsigned b, unsigned t) {
    // Expects b from 0xA1 to 0xA3; both callers check that first.
    if (b == 0xA1)
        return t <= 0xBF ? 0 : -2;
    return b == 0xA2 ? -2 : 0;
}

// Scores one two-byte GBK pair. Trails from 0xA1 up form the GB2312 square, where the lead byte
// tells the kind of character; lower trails exist only in GBK's additions and user-defined areas.
int gbk(unsigned b, unsigned t) {
    if (t >= 0xA1) {
        if (in(b, 0xA1, 0xA3))
            return first_rows(b, t);
        // Must come before the range test below, which also covers 0xA8 and would give -6.
        if (b == 0xA8)
            return -4;
        if (in(b, 0xA4, 0xA9))
            return -6; // kana, Greek, Cyrillic, box drawing
        if (in(b, 0xAA, 0xAF) || in(b, 0xF8, 0xFE))
            return -8;
        if (in(b, 0xB0, 0xD7))
            return 4; // GB2312 level 1
        if (in(b, 0xD8, 0xF7))
            return 2;
        return -2; // GBK's extension
    }
    // The user-defined area with low trail bytes.
    if (in(b, 0xA1, 0xA7))
        return -8;
    if (in(b, 0xA8, 0xA9))
        return -4;
    return -2;
}

// Scores one Big5 pair. Hanzi are ordered by frequency level, so the lead byte nearly suffices;
// only rows 0xC6 and 0xF9 are cut by trail byte, where a level ends partway through.
int big5(unsigned b, unsigned t) {
    if (b == 0xA1)
        return t <= 0x7E ? 0 : -1;
    if (b == 0xA2)
        return -2;
    if (b == 0xA3)
        return t <= 0xBF ? -2 : -8;
    if (in(b, 0xA4, 0xC5) || (b == 0xC6 && t <= 0x7E))
        return 4; // level 1, the common hanzi
    if (in(b, 0xC9, 0xF8) || (b == 0xF9 && t <= 0xD5))
        return 2;
    if (in(b, 0x81, 0xA0) || in(b, 0xFA, 0xFE))
        return -8;
    // What remains is the end of row 0xC6, rows 0xC7 and 0xC8, and the end of row 0xF9.
    return -6;
}

// Scores one CP949 pair. A byte below 0xA1 in either place puts the pair outside the KS X 1001
// square, so that test comes first and the later ones need only the lead byte.
int uhc(unsigned b, unsigned t) {
    if (t < 0xA1 || b < 0xA1)
        return -2; // the extension's rare syllables
    if (in(b, 0xA1, 0xA3))
        return first_rows(b, t);
    if (b == 0xA4)
        return -4; // jamo
    if (in(b, 0xB0, 0xC8))
        return 4; // the 2,350 syllables of KS X 1001
    // Hanja earn less than the 2 of other charsets' second-level ideographs, since modern Korean
    // text is written mostly in Hangul.
    if (in(b, 0xCA, 0xFD))
        return 1; // hanja
    return in(b, 0xA5, 0xAC) ? -6 : -8;
}

// Puts the characters in the order that contains needs. Duplicates in the text stay in and do no
// harm, so the lists can be extended anywhere.
std::vector<char32_t> sorted(std::u32string_view text) {
    std::vector<char32_t> chars(text.begin(), text.end());
    std::sort(chars.begin(), chars.end());
    return chars;
}

// Binary search: chars must be ascending, as sorted returns them.
bool contains(const std::vector<char32_t>& chars, char32_t c) {
    return std::binary_search(chars.begin(), chars.end(), c);
}

} // namespace

// The span views a constant table, so it and pointers into it stay valid for the whole run.
std::span<const CharsetCandidate> charset_candidates() {
    return kCandidates;
}

const CharsetCandidate* find_charset_candidate(std::string_view name) {
    for (const CharsetCandidate& candidate : kCandidates) {
        // Equal lengths are required first, so "CP93" does not match "CP932", and strncasecmp
        // never reads past a name that has no terminating zero.
        if (name.size() == strlen(candidate.name) &&
            strncasecmp(name.data(), candidate.name, name.size()) == 0)
            return &candidate;
    }
    return nullptr;
}

// Needs *pos < text.size(), and moves *pos by at least one byte, so a loop over the text ends. The
// bytes 83 65 83 58 83 67 score 4 + 4 + 4 = 12 as kShiftJis (three katakana) but -24 as kBig5,
// where lead 0x83 is user-defined.
int pair_score(PairLayout layout, std::string_view text, size_t* pos) {
    const unsigned b = static_cast<unsigned char>(text[*pos]);
    if (b < 0x80) {
        (*pos)++;
        return 0;
    }
    const size_t left = text.size() - *pos;
    // Past the end this yields 0, which lies in no accepted range. A lead byte cut off at the end
    // of the text thus fails every pair test and is scored as misplaced.
    auto at = [&](size_t i) { return i < left ? unsigned(static_cast<unsigned char>(text[*pos + i])) : 0u; };
    const unsigned t = at(1);
    switch (layout) {
    case PairLayout::kShiftJis:
        // These single bytes fill the gap between the two lead ranges, 0x81 to 0x9F and 0xE0 to
        // 0xFC, so no lead byte is taken for one.
        if (in(b, 0xA1, 0xDF)) {
            (*pos)++;
            return -2; // half-width katakana
        }
        if ((in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC)) && (in(t, 0x40, 0x7E) || in(t, 0x80, 0xFC))) {
            *pos += 2;
            return shift_jis(b, t);
        }
        break;
    case PairLayout::kEucJp:
        // 0x8E introduces a half-width katakana, 0x8F a three-byte JIS X 0212 character; neither
        // is a lead byte of the ordinary pairs.
        if (b == 0x8E && in(t, 0xA1, 0xDF)) {
            *pos += 2;
            return -2;
        }
        if (b == 0x8F && in(t, 0xA1, 0xFE) && in(at(2), 0xA1, 0xFE)) {
            *pos += 3;
            return -3;
        }
        if (in(b, 0xA1, 0xFE) && in(t, 0xA1, 0xFE)) {
            *pos += 2;
            return euc_jp(b, t);
        }
        break;
    case PairLayout::kGbk:
        // The second byte is a digit here, whereas two-byte trails start at 0x40, so the two forms
        // cannot be confused.
        if (in(b, 0x81, 0xFE) && in(t, 0x30, 0x39) && in(at(2), 0x81, 0xFE) && in(at(3), 0x30, 0x39)) {
            *pos += 4;
            return -4; // GB18030's four-byte characters
        }
        if (in(b, 0x81, 0xFE) && (in(t, 0x40, 0x7E) || in(t, 0x80, 0xFE))) {
            *pos += 2;
            return gbk(b, t);
        }
        break;
    case PairLayout::kBig5:
        if (in(b, 0x81, 0xFE) && (in(t, 0x40, 0x7E) || in(t, 0xA1, 0xFE))) {
            *pos += 2;
            return big5(b, t);
        }
        break;
    case PairLayout::kUhc:
        if (in(b, 0x81, 0xFE) && (in(t, 0x41, 0x5A) || in(t, 0x61, 0x7A) || in(t, 0x81, 0xFE))) {
            *pos += 2;
            return uhc(b, t);
        }
        break;
    case PairLayout::kNone:
        break;
    }
    (*pos)++;
    // A byte that fits no character of the layout costs 6 and is skipped alone, so the next byte
    // is tried as a fresh start. With kNone each byte from 0x80 up ends here.
    return -6;
}

// Takes a decoded code point, not charset bytes. The list is sorted once, on the first call, and
// C++ makes that initialization of a local static thread-safe.
bool is_common_han(char32_t c) {
    // The most frequent ideographs of Chinese text, simplified and traditional forms, which cover
    // most of Japanese names' kanji as well.
    static const std::vector<char32_t> common =
        sorted(U"的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之年过"
               U"发后作里用道"
               U"行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心她本前开但因只从"
               U"想实日军者意"
               U"无力它与长把机十民第公此已工使情明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政"
               U"美相见被利什"
               U"二等产或新己制身果加西斯月话合回特代内信表化老给世位次度门任常先海通教儿原东声提立及比员解水"
               U"名真论处走义"
               U"各入几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太量再感建务做接必场件计管期市"
               U"直德资命山金"
               U"指克许统区保至队形社便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象完设式色路记"
               U"南品住告类求"
               U"据程北边死张该交规万取拉格望觉术领共确传师观清今切院让识候带导争运笑飞风步改收根干造言联持组"
               U"每济车亲极林"
               U"服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影具罗字爱击流备兵连调深商算质团集百需价花"
               U"党华城石级整"
               U"府离况亚请技际约示复病息究线似官火断精满支视消越器容照须九增研写称企八功吗包片史委乎查轻易早"
               U"曾除农找装广"
               U"显吧阿李标谈吃图念六引历首医局突专费号尽另周较注语仅考落青随选列武红响虽推势参希古众构房半节"
               U"土投某案黑维"
               U"革划敌致陈律足态护七兴派孩验责营星够章音跟志底站严巴例防族供效续施留讲型料终答紧黄绝奇察母京"
               U"段依批群项故"
               U"按河米围江织害斗双境客纪采举杀攻父苏密低朝友诉止细愿千值仍男钱破网热助倒育属坐帝限船脸职速刻"
               U"乐否刚威毛状"
               U"率甚独球般普怕弹校苦创假久错承印晚兰试股拿脑预谁益阳若哪微尼继送急血惊伤素药适波夜省初喜卫源"
               U"食险待述陆习"
               U"置居劳财环排福纳欢雷警获模充负云停木游龙树疑层冷洲冲射略范竟句室异激汉村哈策演简卡罪判担州静"
               U"退既衣您宗积"
               U"余痛检差富灵协角占配征修皮挥胜降阶审沉坚善妈刘读啊超免压银买皇养伊怀执副乱抗犯追帮宣佛岁航优"
               U"怪香著田铁控"
               U"税左右份穿艺背阵草脚概恶块顿敢守酒岛托央户烈洋哥索胡款靠评版宝座释景顾弟登货互付伯慢欧换闻危"
               U"忙核暗姐介坏"
               U"讨丽良序升监临亮露永呼味野架域沙掉括舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐封救贵枪缺楼县尚"
               U"毫移娘朋画班"
               U"智亦耳恩短掌恐遗固席松秘谢鲁遇康虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶春乡附吸予礼港雨呀板"
               U"庭妇归睛饭额"
               U"含顺输摇招婚脱补谓督毒油疗旅泽材灭逐莫笔亡鲜词圣择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁宫"
               U"喝借君禁阴园"
               U"谋宋避抓荣姑孙逃牙束跳顶玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸诸训私庄祖丝翻暴森塔默握戏隐"
               U"熟骨访弱蒙歌"
               U"店鬼软典欲萨伙遭盘爸扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞努休虎扬途侵"
               U"刑绿兄迅套贸"
               U"毕唯谷轮库迹尤竞街促延震弃甲伟麻川申缓潜闪售灯针哲络抵朱埃抱鼓植纯夏忍页杰筑折郑贝尊吴秀混臣"
               U"雅振染盛怒舞"
               U"圆搞狂措姓残秋培迷诚宽宇猛摆梅毁伸摩盟末乃悲拍丁赵硬麦蒋操耶阻订彩抽赞魔纷沿喊违妹浪汇币丰蓝"
               U"殊献桌啦瓦莱"
               U"援译夺汽烧距裁偏符勇触课敬哭懂墙袭召罚侠厅拜巧侧韩冒债曼融惯享戴童犹乘挂奖绍厚纵障讯涉彻刊丈"
               U"爆乌役描洗玛"
               U"患妙镜唱烦签仙彼弗症仿倾牌陷鸟轰咱菜闭奋庆撤泪茶疾缘播朗杜奶季丹狗尾仪偷奔珠虫驻孔宜艾桥淡翼"
               U"恨繁寒伴叹旦"
               U"愈潮粮缩罢聚径恰挑袋灰捕徐珍幕映裂泰隔启尖忠累炎暂估泛荒偿横拒瑞忆孤鼻闹羊呆厉衡胞零穷舍码赫"
               U"婆魂灾洪腿胆"
               U"們個這來為國說時會對過後學動頭發經當開現實點樂愛歌話電聽風無與長麼雙見東車門聲機間問題萬張麗"
               U"記夢戀灣臺"
               U"書語飛龍鳥魚馬雲陽錄專輯歲紅綠藍黃讓認識謝離開總還體壞買賣夜節紀錄號員華麗寶貝輕願邊氣滿淚島"
               U"葉燈樹聖誕"
               U"曲集盤辑专唱版乐队星光恋晴雪桜様僕君私達春夏秋冬空海星夢心愛恋歌声花鳥風月");
    return contains(common, c);
}

// Works as is_common_han does, on precomposed syllables; separate jamo are not in the list.
bool is_common_hangul(char32_t c) {
    // The most frequent syllables of Korean text.
    static const std::vector<char32_t> common =
        sorted(U"이다는의가에을하고지기로사한서리자나도어수대정시전아구일스인국주적들요게해라보장상여거그부소"
               U"제우비오성만신"
               U"원동면경안무과생내마조방문중개물러위연식화공실세저발음르드유있된분모계미치학회없날금간말당현"
               U"재각할때영관던"
               U"결또몸바트것함였습니까운랑노래별빛밤꿈너봄름겨울눈람늘산강길집사랑나의너의우리오늘하루처럼위"
               U"해같은너를나를"
               U"내가네가그대에게안녕잘있어요세상모든마음속에서바다하늘꽃잎눈물이야기소리노을새벽달빛그림자기"
               U"억추억사람친구"
               U"엄마아빠가족행복슬픔기쁨시간순간영원약속이별만남첫키스좋아해보고싶다미안고마워괜찮아앨범곡편"
               U"집트랙디스크"
               U"버전라이브리믹스타이틀와태알백홈컴난민진선명김박최윤임송배황홍손양권준호석철희은혜빈규훈형환"
               U"범섭용근"
               U"표남북땅불구름잎무숲낮침녁웃슬쁨얼굴입술목춤악곡밴앨타틀랙믹버콘베히걸룹돌덕후팬클럽떠듣왜뭐"
               U"곳같았했"
               U"던줄건데며큼께한테써터까널봐줘워져왔갈올될못잊혼걷뜻멀빠져퍼짐흘럼텐렇렸겠찾품");
    return contains(common, c);
}

// Reads the environment on each call and keeps no result.
CharsetLanguage locale_language() {
    const char* locale = nullptr;
    // The first variable that is set and not empty wins, in the precedence POSIX gives them. If
    // none is, locale ends as LANG's null or empty value, which the test below catches.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = getenv(variable);
        if (locale != nullptr && locale[0] != '\0')
            break;
    }
    if (locale == nullptr || locale[0] == '\0' || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0)
        return CharsetLanguage::kAny;
    std::string name(locale);
    // Cuts territory, charset and modifier: "pt_BR.UTF-8" becomes "pt". Without any separator the
    // whole name is kept.
    std::string language = name.substr(0, name.find_first_of("_.@"));
    if (language == "C" || language == "POSIX")
        return CharsetLanguage::kAny; // C.UTF-8 names a charset, no language
    static const struct {
        const char* codes;
        CharsetLanguage language;
    } kGroups[] = {
        {" ru uk be bg sr mk ", L::kCyrillic},
        {" cs sk pl hu sl hr ro bs ", L::kCentral},
        {" el ", L::kGreek},
        {" tr ", L::kTurkish},
        {" he iw ", L::kHebrew},
        {" lt lv et ", L::kBaltic},
        {" ja ", L::kJapanese},
        {" ko ", L::kKorean},
    };
    for (const auto& group : kGroups) {
        // The spaces on both sides make only whole codes match, so "r" does not find "ru".
        if (strstr(group.codes, (" " + language + " ").c_str()) != nullptr)
            return group.language;
    }
    // Chinese needs the territory as well, so the full name is searched: "zh_TW.UTF-8" is
    // traditional, while "zh_CN" and a bare "zh" are simplified.
    if (language == "zh")
        return name.find("TW") != std::string::npos || name.find("HK") != std::string::npos ? L::kTraditional
                                                                                            : L::kChinese;
    // Languages outside the groups count as Western, "en" and "de" among them.
    return L::kWestern;
}

} // namespace vornak
