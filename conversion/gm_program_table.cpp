// The data of the built-in General MIDI table: one row per program, in the
// order and with the names of the General MIDI list, and the percussion rows.
//
// The stems are what an instrument name of at most 8 (or 9) letters would
// hold for the instrument: the usual English name when it fits, else its
// first 8 letters, and the common short forms. A trailing number in a name is
// ignored, so a numbered twin ("Slap Bass 2") is reached by the first of the
// pair, and the twin's row holds only the stems of its own that it has. A
// general name (PIANO, GUITAR, BASS, ORGAN, STRINGS, PAD) chooses the first
// program of its family; SAX chooses the alto, the plain saxophone.
#include "conversion/gm_program_table.h"

namespace tuneweld {

namespace {

// A row's position matters as much as its number. gm_program_name indexes this array with the
// program counted from 0, so program 56 must find row 57, Trumpet, at index 56, and the listing
// reads the first 128 rows. A row with no words, such as 38, therefore still holds its place, and
// percussion rows can only follow row 128. Word slots left out are empty views, which the index
// and the listing skip. A word needs two to nine letters, because the index reads its first two
// and its key holds nine. For CHOIRPAD, the eight-letter word beats CHOIR and PAD and gives 92,
// written as 91.
constexpr GmTableRow ROWS[] = {
    // Piano
    {1, "Acoustic Grand Piano", {"PIANO", "GRAND", "GRANDPNO", "ACPIANO", "APIANO", "ACOUPNO"}},
    {2, "Bright Acoustic Piano", {"BRIGHT", "BRITEPNO", "BRPIANO", "BRIGHTPN"}},
    {3, "Electric Grand Piano", {"EGRAND", "ELGRAND", "ELECGRND", "EGRANDPN"}},
    {4, "Honky-tonk Piano", {"HONKY", "HONKYTONK", "HONKYTNK", "HONKYPNO", "TACKPNO"}},
    {5, "Electric Piano 1", {"EPIANO", "ELPIANO", "ELECPNO", "ELECPIAN", "EPNO", "RHODES"}},
    {6, "Electric Piano 2", {"FMPIANO", "DXPIANO"}},
    {7, "Harpsichord", {"HARPSI", "HARPSICH", "HARPSCHD", "HARPSCD"}},
    {8, "Clavi", {"CLAV", "CLAVI", "CLAVINET"}},
    // Chromatic percussion
    {9, "Celesta", {"CELESTA", "CELESTE"}},
    {10, "Glockenspiel", {"GLOCK", "GLOCKEN", "GLOCKENS", "GLOCKSPL"}},
    {11, "Music Box", {"MUSICBOX"}},
    {12, "Vibraphone", {"VIBRA", "VIBES", "VIBRAPHO", "VIBRAPHON", "VIBRAPH"}},
    {13, "Marimba", {"MARIMBA"}},
    {14, "Xylophone", {"XYLO", "XYLOPHON", "XYLOPHONE"}},
    {15, "Tubular Bells", {"TUBEBELL", "TUBBELL", "TUBULAR", "TUBULARB", "CHIMES", "BELLS", "BELL"}},
    {16, "Dulcimer", {"DULCIMER", "SANTUR"}},
    // Organ
    {17, "Drawbar Organ", {"ORGAN", "DRAWBAR", "HAMMOND", "EORGAN", "ELORGAN"}},
    {18, "Percussive Organ", {"PERCORG", "PERCORGN", "PERCORGAN"}},
    {19, "Rock Organ", {"ROCKORG", "ROCKORGN", "ROCKORGAN"}},
    {20, "Church Organ", {"CHURCH", "CHURCHORG", "CHRCHORG", "PIPEORG", "PIPEORGAN"}},
    {21, "Reed Organ", {"REEDORG", "REEDORGN", "REEDORGAN", "HARMONIUM", "HARMONIU"}},
    {22, "Accordion", {"ACCORDN", "ACCORD", "ACCORDIO", "ACCORDION"}},
    {23, "Harmonica", {"HARMONIC", "HARMONICA", "HARMNICA"}},
    {24, "Tango Accordion", {"TANGO", "TANGOACC", "BANDONEO", "BANDONEON", "BANDNEON"}},
    // Guitar
    {25, "Acoustic Guitar (nylon)", {"GUITAR", "AGUITAR", "ACGUITAR", "NYLON", "NYLONGTR", "CLASSGTR", "GTR"}},
    {26, "Acoustic Guitar (steel)", {"STEELGTR", "FOLKGTR", "ACOUSGTR"}},
    {27, "Electric Guitar (jazz)", {"JAZZGTR", "JAZZGUIT"}},
    {28, "Electric Guitar (clean)", {"EGUITAR", "ELGUITAR", "ELECGTR", "EGTR", "CLEANGTR"}},
    {29, "Electric Guitar (muted)", {"MUTEGTR", "MUTEDGTR"}},
    {30, "Overdriven Guitar", {"OVERDRIV", "ODGTR", "ODGUITAR", "OVERDGTR"}},
    {31, "Distortion Guitar", {"DISTGTR", "DISTORT", "DISTORTN", "FUZZGTR"}},
    {32, "Guitar Harmonics", {"GTRHARM", "HARMONICS", "GTRHARMO"}},
    // Bass
    {33, "Acoustic Bass", {"BASS", "ACBASS", "ABASS", "ACOUBASS", "UPRIGHT"}},
    {34, "Electric Bass (finger)", {"EBASS", "ELBASS", "ELECBASS", "FINGBASS", "FINGERBS"}},
    {35, "Electric Bass (pick)", {"PICKBASS", "PICKBS"}},
    {36, "Fretless Bass", {"FRETLESS", "FRETLSS", "FRTLESS"}},
    {37, "Slap Bass 1", {"SLAPBASS", "SLAPBAS", "SLAP", "SLAPBS"}},
    {38, "Slap Bass 2", {}},
    {39, "Synth Bass 1", {"SYNBASS", "SYNTHBAS", "SYNTHBS", "SYNTHBASS", "SBASS"}},
    {40, "Synth Bass 2", {}},
    // Strings
    {41, "Violin", {"VIOLIN"}},
    {42, "Viola", {"VIOLA"}},
    {43, "Cello", {"CELLO", "VCELLO"}},
    {44, "Contrabass", {"CONTRABA", "CONTRABS", "CONTRAB", "DBLBASS"}},
    {45, "Tremolo Strings", {"TREMOLO", "TREMSTR", "TREMSTRG"}},
    {46, "Pizzicato Strings", {"PIZZ", "PIZZICAT", "PIZZICATO", "PIZZSTR"}},
    {47, "Orchestral Harp", {"HARP", "ORCHHARP"}},
    {48, "Timpani", {"TIMPANI", "TIMPANY", "TIMP"}},
    // Ensemble
    {49, "String Ensemble 1", {"STRINGS", "STRING", "STRENS", "ENSEMBLE"}},
    {50, "String Ensemble 2", {"SLOWSTR"}},
    {51, "SynthStrings 1", {"SYNSTR", "SYNTHSTR", "SYNSTRGS"}},
    {52, "SynthStrings 2", {}},
    {53, "Choir Aahs", {"CHOIR", "AAHS", "CHOIRAAH"}},
    {54, "Voice Oohs", {"VOICE", "OOHS", "VOICEOOH", "VOX"}},
    {55, "Synth Voice", {"SYNVOICE", "SYNTHVOX", "SYNVOX"}},
    {56, "Orchestra Hit", {"ORCHHIT", "ORCHIT"}},
    // Brass
    {57, "Trumpet", {"TRUMPET", "TRUMP", "TRPT", "TPT", "CORNET"}},
    {58, "Trombone", {"TROMBONE", "TROMB", "TBONE"}},
    {59, "Tuba", {"TUBA"}},
    {60, "Muted Trumpet", {"MUTETRP", "MUTETRPT", "MUTETPT", "MUTEDTPT"}},
    {61, "French Horn", {"HORN", "FRHORN", "FHORN", "FRENCHHN", "FRENCHHO", "FRNCHHRN"}},
    {62, "Brass Section", {"BRASS", "BRASSSEC", "BRASSSECT"}},
    {63, "SynthBrass 1", {"SYNBRASS", "SYNTHBRS", "SYNBRS"}},
    {64, "SynthBrass 2", {}},
    // Reed
    {65, "Soprano Sax", {"SOPSAX", "SOPRSAX"}},
    {66, "Alto Sax", {"SAX", "ALTOSAX", "SAXOPHON", "SAXOPHONE"}},
    {67, "Tenor Sax", {"TENORSAX", "TENSAX"}},
    {68, "Baritone Sax", {"BARISAX", "BARSAX"}},
    {69, "Oboe", {"OBOE"}},
    {70, "English Horn", {"ENGHORN", "ENGLHORN", "ENGLHRN"}},
    {71, "Bassoon", {"BASSOON"}},
    {72, "Clarinet", {"CLARINET", "CLAR"}},
    // Pipe
    {73, "Piccolo", {"PICCOLO", "PICC"}},
    {74, "Flute", {"FLUTE"}},
    {75, "Recorder", {"RECORDER"}},
    {76, "Pan Flute", {"PANFLUTE", "PANPIPE", "PANPIPES"}},
    {77, "Blown Bottle", {"BOTTLE", "BLOWNBOT"}},
    {78, "Shakuhachi", {"SHAKUHAC", "SHAKU"}},
    {79, "Whistle", {"WHISTLE"}},
    {80, "Ocarina", {"OCARINA"}},
    // Synth lead
    {81, "Lead 1 (square)", {"SYNTH", "LEAD", "SYNLEAD", "SYNTHLD", "SQUARE", "SQUARELD"}},
    {82, "Lead 2 (sawtooth)", {"SAWTOOTH", "SAWLEAD", "SAW"}},
    {83, "Lead 3 (calliope)", {"CALLIOPE"}},
    {84, "Lead 4 (chiff)", {"CHIFF", "CHIFFLD", "CHIFFLEAD"}},
    {85, "Lead 5 (charang)", {"CHARANG"}},
    {86, "Lead 6 (voice)", {"VOICELD", "VOICELEAD", "SOLOVOX"}},
    {87, "Lead 7 (fifths)", {"FIFTHS", "FIFTHSLD"}},
    {88, "Lead 8 (bass + lead)", {"BASSLEAD", "BASSLD"}},
    // Synth pad
    {89, "Pad 1 (new age)", {"PAD", "SYNPAD", "SYNTHPAD", "NEWAGE"}},
    {90, "Pad 2 (warm)", {"WARMPAD", "WARM"}},
    {91, "Pad 3 (polysynth)", {"POLYSYN", "POLYSYNTH"}},
    {92, "Pad 4 (choir)", {"CHOIRPAD"}},
    {93, "Pad 5 (bowed)", {"BOWED", "BOWEDPAD"}},
    {94, "Pad 6 (metallic)", {"METALLIC", "METALPAD"}},
    {95, "Pad 7 (halo)", {"HALO", "HALOPAD"}},
    {96, "Pad 8 (sweep)", {"SWEEP", "SWEEPPAD"}},
    // Synth effects
    {97, "FX 1 (rain)", {"RAIN"}},
    {98, "FX 2 (soundtrack)", {"SOUNDTRK", "SOUNDTRA"}},
    {99, "FX 3 (crystal)", {"CRYSTAL"}},
    {100, "FX 4 (atmosphere)", {"ATMOS", "ATMOSPHE", "ATMOSPHR"}},
    {101, "FX 5 (brightness)", {"BRIGHTNS", "BRIGHTNE"}},
    {102, "FX 6 (goblins)", {"GOBLINS", "GOBLIN"}},
    {103, "FX 7 (echoes)", {"ECHOES", "ECHO"}},
    {104, "FX 8 (sci-fi)", {"SCIFI"}},
    // Ethnic
    {105, "Sitar", {"SITAR"}},
    {106, "Banjo", {"BANJO"}},
    {107, "Shamisen", {"SHAMISEN"}},
    {108, "Koto", {"KOTO"}},
    {109, "Kalimba", {"KALIMBA", "MBIRA"}},
    {110, "Bag pipe", {"BAGPIPE", "BAGPIPES"}},
    {111, "Fiddle", {"FIDDLE"}},
    {112, "Shanai", {"SHANAI", "SHEHNAI", "SHENAI"}},
    // Percussive
    {113, "Tinkle Bell", {"TINKLE", "TINKLEBL", "TINKBELL"}},
    {114, "Agogo", {"AGOGO"}},
    {115, "Steel Drums", {"STEELDRM", "STEELDR", "STEELDRUM", "STEELPAN"}},
    {116, "Woodblock", {"WOODBLK", "WOODBLOC", "WOODBLOCK", "WOODBLCK"}},
    {117, "Taiko Drum", {"TAIKO", "TAIKODRM"}},
    {118, "Melodic Tom", {"MELOTOM", "MELODTOM", "MELTOM"}},
    {119, "Synth Drum", {"SYNDRUM", "SYNDRM", "SYNTHDRM", "SYNTHDRUM"}},
    {120, "Reverse Cymbal", {"REVCYM", "REVCYMBL", "REVCYMBAL"}},
    // Sound effects
    {121, "Guitar Fret Noise", {"FRETNOIS", "FRETNOISE", "GTRFRET"}},
    {122, "Breath Noise", {"BREATH", "BREATHNS"}},
    {123, "Seashore", {"SEASHORE", "OCEAN", "WAVES", "SURF"}},
    {124, "Bird Tweet", {"BIRD", "BIRDS", "TWEET", "BIRDTWEET"}},
    {125, "Telephone Ring", {"PHONE", "TELEPHON", "TELEPHONE"}},
    {126, "Helicopter", {"HELICOPT", "COPTER"}},
    {127, "Applause", {"APPLAUSE"}},
    {128, "Gunshot", {"GUNSHOT", "GUN"}},
    // Percussion: a percussion voice's instrument change writes no program.
    {PERCUSSION, "Bass drum", {"BDRUM", "BASSDRUM", "BASSDRM", "KICK", "KICKDRUM"}},
    {PERCUSSION, "Snare drum", {"SNARE", "SNAREDRM", "SDRUM"}},
    {PERCUSSION, "Tom-tom", {"TOM", "TOMTOM"}},
    {PERCUSSION, "Cymbal", {"CYMBAL", "CRASH", "RIDE"}},
    {PERCUSSION, "Hi-hat", {"HIHAT", "HIGHHAT", "HHAT"}},
};

}  // namespace

// The span takes its length from the array, 128 programs and then 5 percussion rows, so a row
// added at the end reaches the word index with no count to update. The percussion rows share the
// number 0, which gm_program_of must test for before it subtracts 1, since 0 would otherwise wrap
// to 255. The rows are constants with static storage, so the span and the names taken from it stay
// valid for the whole run, and gm_program_name can return a view without copying. The word index
// is built from these rows once, at the first look-up, so they must not change afterwards.
std::span<const GmTableRow> gm_program_table() { return ROWS; }

}  // namespace tuneweld
