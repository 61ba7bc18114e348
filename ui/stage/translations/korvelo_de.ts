<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>korvelo::StageWindow</name>
    <message>
        <location filename="../stagewindow.cpp" line="101"/>
        <source>in tune</source>
        <translation>gestimmt</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="104"/>
        <source>1 cent flat</source>
        <translation>1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="104"/>
        <source>%1 cents flat</source>
        <translation>%1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="105"/>
        <source>1 cent sharp</source>
        <translation>1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="105"/>
        <source>%1 cents sharp</source>
        <translation>%1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="119"/>
        <source>%1 s ago</source>
        <translation>vor %1 s</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="120"/>
        <source>%1 min ago</source>
        <translation>vor %1 min</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="159"/>
        <source>Korvelo stage view</source>
        <translation>Korvelo Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="171"/>
        <source>The input is lost (%1); trying again.</source>
        <translation>Der Eingang ist verloren (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="194"/>
        <source>&amp;Controls...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="195"/>
        <source>The mode, instrument, tuning, input and the other settings</source>
        <translation>Modus, Instrument, Stimmung, Eingang und die übrigen Einstellungen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="233"/>
        <source>Chromatic</source>
        <translation>Chromatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="236"/>
        <source>Tuning</source>
        <comment>the mode that reads the strings of a tuning</comment>
        <translation>Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="238"/>
        <source>Strum</source>
        <comment>the mode that reads every string from one strum</comment>
        <translation>Akkord</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="240"/>
        <source>&amp;Mode:</source>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="244"/>
        <source>Own tunings</source>
        <translation>Eigene Stimmungen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="245"/>
        <source>&amp;Instrument:</source>
        <translation>&amp;Instrument:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="248"/>
        <source>&amp;Tuning:</source>
        <translation>S&amp;timmung:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="249"/>
        <source>&amp;New tuning...</source>
        <translation>&amp;Neue Stimmung...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="251"/>
        <source>&amp;Delete tuning</source>
        <translation>Stimmung &amp;löschen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="258"/>
        <source>A4 &amp;reference:</source>
        <translation>&amp;Kammerton A4:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="262"/>
        <source>N&amp;ote names:</source>
        <translation>N&amp;otennamen:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="270"/>
        <source>In&amp;put:</source>
        <translation>&amp;Eingang:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="274"/>
        <source>Input level</source>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="276"/>
        <source>Level:</source>
        <translation>Pegel:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="277"/>
        <source>Mute &amp;speakers while tuning</source>
        <translation>Lautsprecher beim Stimmen &amp;stummschalten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="279"/>
        <source>&amp;Large text</source>
        <translation>&amp;Große Schrift</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="281"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="311"/>
        <location filename="../stagewindow.cpp" line="656"/>
        <source>no reading</source>
        <translation>keine Messung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="315"/>
        <source>Strobe</source>
        <translation>Stroboskop</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="466"/>
        <source>Default input</source>
        <translation>Standardeingang</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="511"/>
        <source>&amp;Auto</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="646"/>
        <source>%1 Hz, %2 cents</source>
        <translation>%1 Hz, %2 Cent</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="659"/>
        <source>String %1 (%2)</source>
        <translation>Saite %1 (%2)</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="661"/>
        <source>%1: %2 sounds, %3</source>
        <translation>%1: %2 klingt, %3</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="662"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="689"/>
        <source>Listening...</source>
        <translation>Hört zu...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="691"/>
        <source>The input cannot be opened (%1); trying again.</source>
        <translation>Der Eingang lässt sich nicht öffnen (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="703"/>
        <source>The input cannot be chosen: %1</source>
        <translation>Der Eingang lässt sich nicht wählen: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="741"/>
        <source>%1 c</source>
        <translation>%1 ct</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="746"/>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="754"/>
        <source>1 semitone above %1</source>
        <translation>1 Halbton über %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="754"/>
        <source>%1 semitones above %2</source>
        <translation>%1 Halbtöne über %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="755"/>
        <source>1 semitone below %1</source>
        <translation>1 Halbton unter %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="755"/>
        <source>%1 semitones below %2</source>
        <translation>%1 Halbtöne unter %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="849"/>
        <location filename="../stagewindow.cpp" line="856"/>
        <location filename="../stagewindow.cpp" line="861"/>
        <location filename="../stagewindow.cpp" line="870"/>
        <source>New tuning</source>
        <translation>Neue Stimmung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="849"/>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="857"/>
        <source>The tuning is not kept: at most %1 own tunings are kept; delete one first.</source>
        <translation>Die Stimmung wird nicht gespeichert: höchstens %1 eigene Stimmungen werden gespeichert; erst eine löschen.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="862"/>
        <source>Notes, lowest string first (for example D2 A2 D3 G3 B3 E4):</source>
        <translation>Töne, tiefste Saite zuerst (zum Beispiel D2 A2 D3 G3 B3 E4):</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="870"/>
        <source>The tuning is not kept: %1</source>
        <translation>Die Stimmung wird nicht gespeichert: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="891"/>
        <source>Delete tuning</source>
        <translation>Stimmung löschen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="891"/>
        <source>Delete the tuning &quot;%1&quot;?</source>
        <translation>Die Stimmung „%1“ löschen?</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="904"/>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="904"/>
        <source>this help</source>
        <translation>diese Hilfe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="905"/>
        <source>1 to 9</source>
        <translation>1 bis 9</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="905"/>
        <source>fix the string of that number</source>
        <translation>die Saite dieser Nummer festlegen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="906"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="906"/>
        <source>choose the string from the reading</source>
        <translation>die Saite aus der Messung wählen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="907"/>
        <source>Ctrl+M</source>
        <translation>Strg+M</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="907"/>
        <source>chromatic or tuning mode</source>
        <translation>chromatischer Modus oder Saitenmodus</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="908"/>
        <source>Alt+ the underlined letter</source>
        <translation>Alt+ der unterstrichene Buchstabe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="908"/>
        <source>go to that control</source>
        <translation>zu diesem Element</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="909"/>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="909"/>
        <source>next control</source>
        <translation>nächstes Element</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="910"/>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="910"/>
        <source>close</source>
        <translation>schließen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="916"/>
        <source>Stage view help</source>
        <translation>Hilfe zur Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="918"/>
        <source>The stage view listens from the moment it opens.</source>
        <translation>Die Bühnenansicht hört zu, sobald sie offen ist.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="919"/>
        <source>Keys:</source>
        <translation>Tasten:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="48"/>
        <source>Guitar</source>
        <translation>Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="49"/>
        <source>7-string guitar</source>
        <translation>7-saitige Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="50"/>
        <source>Bass, 4 strings</source>
        <translation>Bass, 4 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="51"/>
        <source>Bass, 5 strings</source>
        <translation>Bass, 5 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="52"/>
        <source>Ukulele</source>
        <translation>Ukulele</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="53"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="54"/>
        <source>Drop A</source>
        <translation>Drop A</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="55"/>
        <source>Drop D</source>
        <translation>Drop D</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="56"/>
        <source>Low G</source>
        <translation>Tiefes G</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="57"/>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="58"/>
        <source>All down by one half note</source>
        <translation>Alle einen Halbton tiefer</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="59"/>
        <source>All down by two half notes</source>
        <translation>Alle zwei Halbtöne tiefer</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="60"/>
        <source>All up by one half note</source>
        <translation>Alle einen Halbton höher</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="61"/>
        <source>Dropped D</source>
        <translation>Drop D</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="62"/>
        <source>D major</source>
        <translation>D-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="63"/>
        <source>D minor</source>
        <translation>d-Moll</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="64"/>
        <source>D modal</source>
        <translation>D modal</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="65"/>
        <source>C major</source>
        <translation>C-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="66"/>
        <source>G major</source>
        <translation>G-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="67"/>
        <source>A major</source>
        <translation>A-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="73"/>
        <source>The stage view listens from the moment it opens.

Keys:
F1	this help
1 to 9	fix the string of that number
0	choose the string from the reading
Ctrl+M	chromatic or tuning mode
Alt+ the underlined letter	go to that control
Tab	next control
Ctrl+Q	close</source>
        <translation>Die Bühnenansicht hört zu, sobald sie offen ist.

Tasten:
F1	diese Hilfe
1 bis 9	die Saite dieser Nummer festlegen
0	die Saite aus der Messung wählen
Strg+M	chromatischer Modus oder Saitenmodus
Alt+ der unterstrichene Buchstabe	zu diesem Element
Tab	nächstes Element
Strg+Q	schließen</translation>
    </message>
</context>
</TS>
