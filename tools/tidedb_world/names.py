"""Station names as a chart prints them.

The package names most stations as their agencies do. The TICON records of
the German waterways administration's gauges carry only their id with the
first letter raised ("Ltkiel", "Nokkielaussen", "Glckstadt": the gauge's
short name run together, its umlauts dropped, "ß" written "ss"). Such a
name is split back into words and its umlauts restored where every piece is
a known word: a word of another station's name, place or region in the
package (its umlauts as written there, or as the German transliterations
"ae", "oe", "ue" stand for them), a word of GAUGE_WORDS, or an abbreviation
of ABBREVIATIONS; of the splits, the one of the fewest pieces. A name that
cannot be read so stays as the package gives it.
"""

import re

# Words of German gauge names that place names do not hold.
GAUGE_WORDS = [
    "Alte", "Alter", "Anleger", "Auf", "Außen", "Bauhof", "Binnen", "Binnenhafen", "Brücke", "Damm", "Fähre",
    "Hafen", "Hafendamm", "Leuchtturm", "Mole", "Neue", "Neuer", "Nord", "Oberwasser", "Ost", "Plate", "Reede",
    "Riff", "Schleuse", "Seeschleuse", "Sperrwerk", "Strand", "Straßenbrücke", "Süd", "Südhafen", "Südstrand",
    "Unterwasser", "Vorhafen", "Wehr", "West",
]
# Abbreviations of those names, printed in capitals: LT Leuchtturm, NOK
# Nord-Ostsee-Kanal, BHV Bremerhaven, WHV Wilhelmshaven, AP/BP Außen- and
# Binnenpegel, UP/OP Unter- and Oberpegel, UW/OW Unter- and Oberwasser, MPM
# a measuring pile, SP Seepegel.
ABBREVIATIONS = ["LT", "NOK", "BHV", "WHV", "AP", "BP", "UP", "OP", "UW", "OW", "MPM", "SP"]

MIN_WORD = 4
UMLAUTS = {"ae": "ä", "oe": "ö", "ue": "ü", "Ae": "Ä", "Oe": "Ö", "Ue": "Ü"}


def site_of(sid):
    """The site part of a TICON id, "ltkiel" of ticon/ltkiel-9610050-deu-wsv."""
    if not sid.startswith("ticon/"):
        return None
    return sid[6:].split("-")[0]


def is_raised_id(sid, name):
    """A name that is only the run-together site of its id, first letter raised."""
    site = site_of(sid)
    return site is not None and "_" not in site and name == site[:1].upper() + site[1:]


def is_run_together(sid, name):
    """A raised id of the German waterways administration, whose ids run a
    gauge's words together (other providers' single words are names)."""
    return sid.endswith("-deu-wsv") and is_raised_id(sid, name)


def id_letters(word):
    """A word as an id writes it: lower case, "ß" as "ss", other letters than
    a to z left out ("Glückstadt" is "glckstadt")."""
    return "".join(c for c in word.lower().replace("ß", "ss") if "a" <= c <= "z")


def words_of(text):
    return [w for w in re.split(r"[^\w]+", text or "") if w.isalpha()]


class Vocabulary:
    def __init__(self, texts):
        self.words = {}  # id letters -> the word as printed
        for w in GAUGE_WORDS:
            self.words[id_letters(w)] = w
        for text in texts:
            for w in words_of(text):
                if len(w) < MIN_WORD:
                    continue
                w = w[:1].upper() + w[1:]
                self.words.setdefault(id_letters(w), w)
                # "Glueckstadt" is Glückstadt, which an id writes "glckstadt".
                restored = re.sub("ae|oe|ue|Ae|Oe|Ue", lambda m: UMLAUTS[m.group(0)], w)
                if restored != w:
                    self.words.setdefault(id_letters(restored), restored)
        for a in ABBREVIATIONS:
            self.words.setdefault(a.lower(), a)
        self.longest = max(len(k) for k in self.words)

    def split(self, letters):
        """The fewest known pieces that spell `letters`, or None."""
        best = [None] * (len(letters) + 1)
        best[0] = []
        for i in range(len(letters)):
            if best[i] is None:
                continue
            for j in range(i + 1, min(len(letters), i + self.longest) + 1):
                w = self.words.get(letters[i:j])
                if w is not None and (best[j] is None or len(best[i]) + 1 < len(best[j])):
                    best[j] = best[i] + [w]
        return best[len(letters)]


def vocabulary(stations):
    """The known words of the package's stations: their names, except those
    that are only their ids, their places and regions."""
    texts = []
    for s in stations:
        if not is_raised_id(s["id"], s["name"] or ""):
            texts.append(s["name"])
        texts.extend(s.get("places") or ())
    return Vocabulary(texts)


def chart_name(s, vocab):
    """The name a chart prints for a package station."""
    name = s["name"] or s["id"]
    if not is_run_together(s["id"], name):
        return name
    pieces = vocab.split(site_of(s["id"]))
    return " ".join(pieces) if pieces else name
