/*
 * Holds the lookup tables of the signing jobs and the two functions that interpret them. Each
 * table is a function-local static, built at the first call and handed out by const reference, so
 * callers may keep the reference but cannot change the rows. Position carries meaning: the order
 * of the result rows settles which message wins, and a country is chosen by its row number. The
 * marker table also serves toolReason(), which strips the markers from a tool's lines, so a change
 * to a marker affects both the verdict and the reason shown beside it.
 */
#include "packaging/signing/SigningTables.h"

namespace build::signing {

const std::vector<SignsisResultRow> &SignsisResultTable()
{
    // Markers are matched as literal text apart from case, so run-together words such as
    // "decrypterror" must stay as they are. "Issued by" has to stay last: a report can hold it
    // together with a failure marker, and placed earlier it would decide first and hide the
    // failure message. Its empty message is what marks it as the success row. A row may list
    // several markers for one message, as the invalid signature row does.
    static const std::vector<SignsisResultRow> table = {
        {{QStringLiteral("SISfile error")}, QStringLiteral("Signing Error: Bad SIS File")},
        {{QStringLiteral("bad password readerror")}, QStringLiteral("Signing Error: Password Read Error")},
        {{QStringLiteral("bad decrypterror")}, QStringLiteral("Signing Error: Decryption Error")},
        {{QStringLiteral("invalid signature"), QStringLiteral("verification failure")},
         QStringLiteral("Signing Error: Invalid Signature")},
        {{QStringLiteral("expecting an rsa keyerror")}, QStringLiteral("Signing Error: RSA Algorithm Error")},
        {{QStringLiteral("encryption error, Cannot read")}, QStringLiteral("Signing Error: Encryption Error")},
        {{QStringLiteral("Issued by")}, QString()},
    };
    return table;
}

// The message and the success flag are found separately, so four results are possible. "Issued by"
// alone gives success and no message; "bad decrypterror" alone gives the decryption message and no
// success; both together give the message and success. A text with neither, nor another marker,
// gives the unknown error. Callers therefore must not take a message to mean that success is
// false.
SignsisVerdict judgeSignsisOutput(const QString &text)
{
    SignsisVerdict v;
    if (text.isEmpty())
        return v;
    bool decided = false;
    for (const SignsisResultRow &row : SignsisResultTable()) {
        for (const QString &marker : row.markers)
            if (text.contains(marker, Qt::CaseInsensitive)) {
                decided = true;
                // Leaves the marker loop only; the test of decided below then ends the walk
                // through the rows.
                break;
            }
        if (decided) {
            // For the success row failureMessage stays unset, rather than being set to an empty
            // string that a caller would show as an empty box.
            if (!row.message.isEmpty())
                v.failureMessage = row.message;
            break;
        }
    }
    if (!decided)
        v.failureMessage = QStringLiteral("Signing Error: Unknown Error");
    // Searched in the whole text again, because the row that decided may have been a failure row
    // above "Issued by".
    v.success = text.contains(QLatin1String("Issued by"), Qt::CaseInsensitive);
    return v;
}

// countryCode() cuts the first two characters from a row, so each row must start with its code.
// The rows are sorted by country name, not by code, and kDefaultCountryRow is a zero-based index
// into them: "AE" is row 233, "GB" 234 and "US" 235. Adding or removing a row before "GB" moves
// it, and the constant in the header has to be changed along with it.
const QStringList &CountryRows()
{
    // The certificate's C is a country: the two-letter codes of the
    // countries, by name.
    static const QStringList rows = {
        "AF - Afghanistan", "AX - Aland Islands", "AL - Albania", "DZ - Algeria", "AS - American Samoa",
        "AD - Andorra", "AO - Angola", "AI - Anguilla", "AQ - Antarctica", "AG - Antigua and Barbuda",
        "AR - Argentina", "AM - Armenia", "AW - Aruba", "AU - Australia", "AT - Austria", "AZ - Azerbaijan",
        "BS - Bahamas", "BH - Bahrain", "BD - Bangladesh", "BB - Barbados", "BY - Belarus", "BE - Belgium",
        "BZ - Belize", "BJ - Benin", "BM - Bermuda", "BT - Bhutan", "BO - Bolivia",
        "BQ - Bonaire, Sint Eustatius and Saba", "BA - Bosnia and Herzegovina", "BW - Botswana", "BV - Bouvet Island",
        "BR - Brazil", "IO - British Indian Ocean Territory", "BN - Brunei Darussalam", "BG - Bulgaria",
        "BF - Burkina Faso", "BI - Burundi", "CV - Cabo Verde", "KH - Cambodia", "CM - Cameroon", "CA - Canada",
        "KY - Cayman Islands", "CF - Central African Republic", "TD - Chad", "CL - Chile", "CN - China",
        "CX - Christmas Island", "CC - Cocos (Keeling) Islands", "CO - Colombia", "KM - Comoros", "CG - Congo",
        "CD - Congo, Democratic Republic of the", "CK - Cook Islands", "CR - Costa Rica", "CI - Cote d'Ivoire",
        "HR - Croatia", "CU - Cuba", "CW - Curacao", "CY - Cyprus", "CZ - Czechia", "DK - Denmark", "DJ - Djibouti",
        "DM - Dominica", "DO - Dominican Republic", "EC - Ecuador", "EG - Egypt", "SV - El Salvador",
        "GQ - Equatorial Guinea", "ER - Eritrea", "EE - Estonia", "SZ - Eswatini", "ET - Ethiopia",
        "FK - Falkland Islands", "FO - Faroe Islands", "FJ - Fiji", "FI - Finland", "FR - France",
        "GF - French Guiana", "PF - French Polynesia", "TF - French Southern Territories", "GA - Gabon",
        "GM - Gambia", "GE - Georgia", "DE - Germany", "GH - Ghana", "GI - Gibraltar", "GR - Greece",
        "GL - Greenland", "GD - Grenada", "GP - Guadeloupe", "GU - Guam", "GT - Guatemala", "GG - Guernsey",
        "GN - Guinea", "GW - Guinea-Bissau", "GY - Guyana", "HT - Haiti", "HM - Heard Island and McDonald Islands",
        "VA - Holy See", "HN - Honduras", "HK - Hong Kong", "HU - Hungary", "IS - Iceland", "IN - India",
        "ID - Indonesia", "IR - Iran", "IQ - Iraq", "IE - Ireland", "IM - Isle of Man", "IL - Israel", "IT - Italy",
        "JM - Jamaica", "JP - Japan", "JE - Jersey", "JO - Jordan", "KZ - Kazakhstan", "KE - Kenya", "KI - Kiribati",
        "KP - Korea, Democratic People's Republic of", "KR - Korea, Republic of", "KW - Kuwait", "KG - Kyrgyzstan",
        "LA - Lao People's Democratic Republic", "LV - Latvia", "LB - Lebanon", "LS - Lesotho", "LR - Liberia",
        "LY - Libya", "LI - Liechtenstein", "LT - Lithuania", "LU - Luxembourg", "MO - Macao", "MG - Madagascar",
        "MW - Malawi", "MY - Malaysia", "MV - Maldives", "ML - Mali", "MT - Malta", "MH - Marshall Islands",
        "MQ - Martinique", "MR - Mauritania", "MU - Mauritius", "YT - Mayotte", "MX - Mexico", "FM - Micronesia",
        "MD - Moldova", "MC - Monaco", "MN - Mongolia", "ME - Montenegro", "MS - Montserrat", "MA - Morocco",
        "MZ - Mozambique", "MM - Myanmar", "NA - Namibia", "NR - Nauru", "NP - Nepal", "NL - Netherlands",
        "NC - New Caledonia", "NZ - New Zealand", "NI - Nicaragua", "NE - Niger", "NG - Nigeria", "NU - Niue",
        "NF - Norfolk Island", "MK - North Macedonia", "MP - Northern Mariana Islands", "NO - Norway", "OM - Oman",
        "PK - Pakistan", "PW - Palau", "PS - Palestine, State of", "PA - Panama", "PG - Papua New Guinea",
        "PY - Paraguay", "PE - Peru", "PH - Philippines", "PN - Pitcairn", "PL - Poland", "PT - Portugal",
        "PR - Puerto Rico", "QA - Qatar", "RE - Reunion", "RO - Romania", "RU - Russian Federation", "RW - Rwanda",
        "BL - Saint Barthelemy", "SH - Saint Helena, Ascension and Tristan da Cunha", "KN - Saint Kitts and Nevis",
        "LC - Saint Lucia", "MF - Saint Martin (French part)", "PM - Saint Pierre and Miquelon",
        "VC - Saint Vincent and the Grenadines", "WS - Samoa", "SM - San Marino", "ST - Sao Tome and Principe",
        "SA - Saudi Arabia", "SN - Senegal", "RS - Serbia", "SC - Seychelles", "SL - Sierra Leone", "SG - Singapore",
        "SX - Sint Maarten (Dutch part)", "SK - Slovakia", "SI - Slovenia", "SB - Solomon Islands", "SO - Somalia",
        "ZA - South Africa", "GS - South Georgia and the South Sandwich Islands", "SS - South Sudan", "ES - Spain",
        "LK - Sri Lanka", "SD - Sudan", "SR - Suriname", "SJ - Svalbard and Jan Mayen", "SE - Sweden",
        "CH - Switzerland", "SY - Syrian Arab Republic", "TW - Taiwan", "TJ - Tajikistan", "TZ - Tanzania",
        "TH - Thailand", "TL - Timor-Leste", "TG - Togo", "TK - Tokelau", "TO - Tonga", "TT - Trinidad and Tobago",
        "TN - Tunisia", "TR - Turkey", "TM - Turkmenistan", "TC - Turks and Caicos Islands", "TV - Tuvalu",
        "UG - Uganda", "UA - Ukraine", "AE - United Arab Emirates", "GB - United Kingdom", "US - United States",
        "UM - United States Minor Outlying Islands", "UY - Uruguay", "UZ - Uzbekistan", "VU - Vanuatu",
        "VE - Venezuela", "VN - Viet Nam", "VG - Virgin Islands (British)", "VI - Virgin Islands (U.S.)",
        "WF - Wallis and Futuna", "EH - Western Sahara", "YE - Yemen", "ZM - Zambia", "ZW - Zimbabwe",
    };
    return rows;
}

QString countryCode(int selectedRow)
{
    // The range check comes first because at() requires a valid index. Row 0 gives "AF"; row -1
    // and row 249, one past the last, both give "GB".
    if (selectedRow < 0 || selectedRow >= CountryRows().size())
        return CountryRows().at(kDefaultCountryRow).left(2);
    return CountryRows().at(selectedRow).left(2);
}

const QStringList &KeyLengthRows()
{
    // Kept as text because the chosen row goes unchanged behind "-len" in the makekeys command,
    // with no conversion to a number.
    static const QStringList rows = {"512", "1024", "2048", "4096"};
    return rows;
}

} // namespace build::signing
