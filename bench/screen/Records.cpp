/*
 * Makes the text of a record list from pseudo-random draws. file() writes the count and then, for
 * each record, takes a handle and a data string from one Generator, which builds them from the
 * word lists and, for the data, digits too. The draws all go through between() to a single engine,
 * so adding, dropping or reordering one changes the rest of the file.
 */
#include "Records.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace {
// Changing the number or order of entries changes what pick() gives, and so the file. Handles draw
// from this list, so an entry must be letters only. Each q here is followed by u, which keeps "qx"
// out of the records.
const std::vector<std::string> kWords = {
    "account", "address",  "airport",  "apple",     "april",    "bank",     "bakery",  "birthday", "boat",
    "book",    "brother",  "builder",  "bus",       "cable",    "camera",   "car",     "card",     "cash",
    "castle",  "cat",      "chair",    "church",    "city",     "class",    "client",  "clinic",   "club",
    "code",    "coffee",   "company",  "cousin",    "credit",   "daughter", "dentist", "desk",     "doctor",
    "dog",     "door",     "email",    "energy",    "father",   "field",    "flat",    "flight",   "friend",
    "garage",  "garden",   "gas",      "gate",      "glass",    "gym",      "hair",    "hall",     "health",
    "home",    "hotel",    "house",    "insurance", "internet", "invoice",  "island",  "job",      "key",
    "kitchen", "lawyer",   "letter",   "library",   "licence",  "light",    "loan",    "lock",     "mail",
    "market",  "meeting",  "member",   "mobile",    "money",    "mother",   "museum",  "music",    "neighbour",
    "network", "night",    "number",   "nurse",     "office",   "order",    "owner",   "parcel",   "park",
    "party",   "passport", "password", "pension",   "phone",    "piano",    "pin",     "plan",     "plumber",
    "police",  "post",     "printer",  "quarter",   "queen",    "question", "quiet",   "radio",    "rent",
    "repair",  "river",    "road",     "room",      "router",   "safe",     "school",  "server",   "shop",
    "sister",  "station",  "storage",  "street",    "student",  "studio",   "summer",  "support",  "tax",
    "taxi",    "teacher",  "team",     "ticket",    "train",    "travel",   "uncle",   "union",    "vet",
    "village", "visa",     "water",    "week",      "wifi",     "window",   "winter",  "work",     "yard",
    "youth",   "zone"};
const std::vector<std::string> kNames = {"Anna",   "Ben",    "Carla", "David",  "Emma",   "Frank",  "Greta",
                                         "Hugo",   "Ida",    "Jonas", "Karin",  "Lars",   "Maria",  "Nils",
                                         "Olga",   "Paul",   "Rosa",  "Sven",   "Tina",   "Ulrich", "Vera",
                                         "Walter", "Yusuf",  "Zoe",   "Müller", "José",   "Åsa",    "Øyvind",
                                         "Chloé",  "Jürgen", "Zofia", "Björn",  "Noémie", "Łukasz"};
const std::vector<std::string> kPlaces = {"Berlin", "Oslo",   "Lyon", "Graz",  "Malmö",  "Zürich",
                                          "Porto",  "Kraków", "Gent", "Turku", "Bremen", "Leeds"};

// A braced list is evaluated from left to right, so draws made in the arguments happen in a fixed
// order. With a chain of + the compiler could choose the order, and the file could differ between
// builds.
std::string join(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string &p : parts)
        s.append(p);
    return s;
}

class Generator
{
public:
    explicit Generator(std::uint32_t seed)
        : m_rng(seed)
    {
    }

    // Both ends are included, and low must not exceed high. The standard fixes the engine's
    // numbers but not how the distribution maps them, so another standard library may give another
    // file from the same seed.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    // The list must not be empty, as the range would then be 0 to -1.
    const std::string &pick(const std::vector<std::string> &from)
    {
        return from[size_t(between(0, int(from.size()) - 1))];
    }

    std::string digits(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + between(0, 9));
        return s;
    }

    std::string capitalised(std::string word)
    {
        if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
            word[0] = char(word[0] - 'a' + 'A');
        return word;
    }

    std::string handle()
    {
        const int words = between(1, 3);
        std::string s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += ' ';
            // 0 to 24 gives a name, 25 to 44 a capitalised word and 45 to 99 a word as it stands.
            const int roll = between(0, 99);
            s += roll < 25 ? pick(kNames) : roll < 45 ? capitalised(pick(kWords)) : pick(kWords);
        }
        return s;
    }

    std::string piece()
    {
        switch (between(0, 9)) {
        case 0:
            return join({"+", digits(2), " ", digits(2), " ", digits(7)});
        case 1:
            return join({pick(kWords), ".", pick(kWords), "@example.org"});
        case 2:
            return join({"pin ", digits(4)});
        case 3:
            return join(
                {capitalised(pick(kWords)), " Street ", std::to_string(between(1, 200)), ", ", pick(kPlaces)});
        case 4:
            return join({"DE", digits(2), " ", digits(4), " ", digits(4), " ", digits(4)});
        case 5:
            return join({digits(2), ".", digits(2), ".", std::to_string(between(1950, 2030))});
        case 6:
            return pick(kNames);
        // 7, 8 and 9 end here, so three pieces in ten are plain words.
        default:
            return pick(kWords);
        }
    }

    // Pieces that fit into the length, then digits to fill it exactly (a
    // piece is cut nowhere, so every letter beyond ASCII stays whole).
    std::string data()
    {
        const size_t length = size_t(between(20, 60));
        std::string s;
        // A piece that does not fit is dropped, though its draws are spent. With length 24 and 18
        // bytes so far, " pin 1234" would make 27 and is dropped, " bus" makes 22, and two digits
        // fill the rest. With under 4 bytes left no piece fits, and the limit on tries ends the
        // loop.
        for (int tries = 0; tries < 20 && s.size() < length; ++tries) {
            const std::string p = join({s.empty() ? "" : " ", piece()});
            if (s.size() + p.size() <= length)
                s += p;
        }
        while (s.size() < length)
            s += char('0' + between(0, 9));
        return s;
    }

private:
    std::mt19937 m_rng;
};
}

namespace Records {
std::string file()
{
    Generator g(0x42726576u);
    std::string out = join({" ", std::to_string(kCount), " \r\n"});
    for (int i = 0; i < kCount; ++i) {
        out += g.handle();
        out += "\r\n";
        out += g.data();
        out += "\r\n";
    }
    return out;
}
}
