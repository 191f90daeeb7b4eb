/*
 * Extends a JSON seed with generated people, public and private channels, direct conversations and
 * one very long channel. Every choice comes from index arithmetic over fixed word lists rather
 * than from random numbers, so the same input gives the same workspace each time. People are
 * generated first because channels, messages and mentions refer to them by key. The results are
 * appended after the entries the seed already has.
 */
#include "model/LargeSeed.h"

#include <QJsonArray>
#include <QStringList>

namespace devserver {

namespace {

// With 25 first names, person i and person i + 25 share one; the last name has to tell them apart.
const QStringList firstNames{QStringLiteral("Léa"),   QStringLiteral("Hugo"),     QStringLiteral("Chloé"),
                             QStringLiteral("Louis"), QStringLiteral("Manon"),    QStringLiteral("Gabriel"),
                             QStringLiteral("Inès"),  QStringLiteral("Arthur"),   QStringLiteral("Camille"),
                             QStringLiteral("Jules"), QStringLiteral("Sarah"),    QStringLiteral("Paul"),
                             QStringLiteral("Zoé"),   QStringLiteral("Nathan"),   QStringLiteral("Lucie"),
                             QStringLiteral("Théo"),  QStringLiteral("Emma"),     QStringLiteral("Raphaël"),
                             QStringLiteral("Anaïs"), QStringLiteral("Mathis"),   QStringLiteral("Margaux"),
                             QStringLiteral("Adam"),  QStringLiteral("Juliette"), QStringLiteral("Noé"),
                             QStringLiteral("Clara")};
// The 20 entries share no factor with the step of 7 used below, so consecutive people run through
// the whole list before a last name comes back.
const QStringList lastNames{QStringLiteral("Bernard"),  QStringLiteral("Petit"),   QStringLiteral("Robert"),
                            QStringLiteral("Richard"),  QStringLiteral("Durand"),  QStringLiteral("Lefèvre"),
                            QStringLiteral("Mercier"),  QStringLiteral("Garnier"), QStringLiteral("Faure"),
                            QStringLiteral("Rousseau"), QStringLiteral("Blanc"),   QStringLiteral("Guérin"),
                            QStringLiteral("Muller"),   QStringLiteral("Henry"),   QStringLiteral("Roussel"),
                            QStringLiteral("Nicolas"),  QStringLiteral("Perrin"),  QStringLiteral("Morin"),
                            QStringLiteral("Mathieu"),  QStringLiteral("Clément")};

const QStringList teams{QStringLiteral("equipe"),  QStringLiteral("projet"), QStringLiteral("client"),
                        QStringLiteral("support"), QStringLiteral("ventes"), QStringLiteral("produit"),
                        QStringLiteral("infra"),   QStringLiteral("data"),   QStringLiteral("marketing"),
                        QStringLiteral("rh")};
// The 10 teams and 20 topics give 200 distinct channel names. Changing the length of either list
// changes how soon names repeat.
const QStringList topics{
    QStringLiteral("lyon"),        QStringLiteral("paris"),       QStringLiteral("nantes"),
    QStringLiteral("lille"),       QStringLiteral("bordeaux"),    QStringLiteral("marseille"),
    QStringLiteral("toulouse"),    QStringLiteral("rennes"),      QStringLiteral("strasbourg"),
    QStringLiteral("grenoble"),    QStringLiteral("mobile"),      QStringLiteral("web"),
    QStringLiteral("api"),         QStringLiteral("facturation"), QStringLiteral("onboarding"),
    QStringLiteral("qualite"),     QStringLiteral("securite"),    QStringLiteral("veille"),
    QStringLiteral("partenaires"), QStringLiteral("evenements")};

// What people write in a busy channel: short answers, questions, longer updates, lists, code,
// links; some mention a colleague ({{who}}) or react.
const QStringList phrases{
    QStringLiteral("Bonjour à tous, point rapide sur l'avancement : la maquette est validée."),
    QStringLiteral("Quelqu'un a vu le ticket sur la synchronisation des calendriers ?"),
    QStringLiteral("👍"),
    QStringLiteral("Je regarde ça cet après-midi."),
    QStringLiteral("Merci @[{{name}}]({{who}}) pour la relecture, c'est parti en production."),
    QStringLiteral("Petit rappel : la démo client est **jeudi à 14 h**, salle Jaurès."),
    QStringLiteral("Les chiffres de la semaine :\n- inscriptions : +12 %\n- désabonnements : stables\n- "
                   "tickets ouverts : 37"),
    QStringLiteral(
        "Le déploiement a échoué sur l'étape de migration :\n```\nERROR: column \"team_id\" does not "
        "exist\n```\nJe relance après correction."),
    QStringLiteral("Voir la documentation : https://docs.calvex.test/guide/demarrage"),
    QStringLiteral("Ok pour moi."),
    QStringLiteral("On peut décaler la réunion de 30 minutes ? J'ai un appel qui déborde."),
    QStringLiteral("@[{{name}}]({{who}}) tu peux jeter un œil à la PR avant ce soir ?"),
    QStringLiteral("C'est noté, je mets à jour le planning et je préviens l'équipe."),
    QStringLiteral("_Résumé de la réunion_ : on garde le périmètre actuel, on reporte l'export PDF au "
                   "prochain cycle et on ajoute des tests sur la facturation."),
    QStringLiteral("Super nouvelle 🎉"),
    QStringLiteral("Je n'arrive pas à reproduire le bug, tu as les étapes exactes ?"),
    QStringLiteral("Pause café ☕ dans 5 minutes si ça tente quelqu'un."),
    QStringLiteral("La nouvelle version de l'API renvoie `hasMore` sur toutes les pages, pensez à mettre à "
                   "jour vos scripts."),
    QStringLiteral("Bravo à toute l'équipe pour ce trimestre, les retours clients sont excellents."),
    QStringLiteral("Je suis en congé la semaine prochaine, @[{{name}}]({{who}}) prend le relais."),
};

// Pads the number to three digits, so key("canal", 7) is "canal-007" and keys sort in numeric
// order up to 999. Larger numbers are simply wider.
QString key(const char *prefix, int n)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(n, 3, 10, QLatin1Char('0'));
}

// Time is given as an age in minutes, so within a conversation the first message needs the largest
// value.
QJsonObject message(const QString &sender, const QString &content, int minutesAgo)
{
    return QJsonObject{{QStringLiteral("sender"), sender},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("minutesAgo"), minutesAgo}};
}

} // namespace

// Takes the seed by value and returns the extended copy. The first user in the seed becomes "me",
// the member of every generated conversation; without users there is nobody to fill that role and
// the seed comes back unchanged.
QJsonObject withLargeWorkspace(QJsonObject seed)
{
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    if (users.isEmpty())
        return seed;
    const QString me = users.first().toObject().value(QStringLiteral("key")).toString();

    QStringList people;
    QStringList names;
    for (int i = 0; i < largeSeedPeople; ++i) {
        const QString first = firstNames[i % firstNames.size()];
        // The added i / 25 shifts the last name on each new round of first names. Person 0 is Léa
        // Bernard; person 25 gets (175 + 1) % 20 = 16, which makes Léa Perrin.
        const QString last = lastNames[(i * 7 + i / firstNames.size()) % lastNames.size()];
        const QString k = key("personne", i);
        people << k;
        names << first + QLatin1Char(' ') + last;
        users.append(QJsonObject{
            {QStringLiteral("key"), k},
            {QStringLiteral("email"), QStringLiteral("%1.%2@calvex.test").arg(k, QString::number(i))},
            {QStringLiteral("firstName"), first},
            {QStringLiteral("lastName"), last},
            {QStringLiteral("presence"), i % 3 == 0 ? QStringLiteral("online") : QStringLiteral("offline")}});
    }
    // toArray() returned a separate copy, so the extended array has to be put back into the seed.
    seed.insert(QStringLiteral("users"), users);

    // Builds the nth text, cycling through the 20 phrases. The names and people lists must be
    // filled before the first call. The key replaces only the word inside the braces: with 50
    // people, n = 4 mentions person 52 % 50 = 2, and the text holds "{{personne-002}}".
    auto content = [&](int n) {
        QString text = phrases[n % phrases.size()];
        const int who = (n * 13) % largeSeedPeople;
        text.replace(QStringLiteral("{{name}}"), names[who]);
        text.replace(QStringLiteral("{{who}}"), QStringLiteral("{{") + people[who] + QStringLiteral("}}"));
        return text;
    };

    QJsonArray channels = seed.value(QStringLiteral("channels")).toArray();
    for (int i = 0; i < largeSeedChannels; ++i) {
        // "me" is added as an object because it carries personal settings, while other members are
        // plain keys. Channels 5, 45, 85 and so on are favorites, and 3, 28, 53 and so on are
        // muted. Unread counts fall on multiples of 6, where i % 4 is 0 or 2, so they are 1 or 3
        // and never exceed the three messages below.
        QJsonArray members{
            QJsonObject{{QStringLiteral("actor"), me},
                        {QStringLiteral("favorite"), i % 40 == 5},
                        {QStringLiteral("notificationPreference"),
                         i % 25 == 3 ? QStringLiteral("muted") : QStringLiteral("all_messages")},
                        {QStringLiteral("unread"), i % 6 == 0 ? (i % 4) + 1 : 0}}};
        QJsonArray messages;
        for (int m = 0; m < 3; ++m) {
            // Each channel takes the next three people, wrapping at the end of the list: with 50
            // people, channel 16 gets persons 48, 49 and 0.
            const QString sender = people[(i * 3 + m) % largeSeedPeople];
            // Makes every sender a member, without listing anyone twice.
            if (!members.contains(sender))
                members.append(sender);
            // Channel 0 has messages 45, 35 and 25 minutes old and channel 1 has 90, 80 and 70, so
            // a higher index means older activity.
            messages.append(message(sender, content(i + m * 7), (i + 1) * 45 - m * 10));
        }
        // The topic advances once every 10 channels, after all teams have been used: channel 0 is
        // "equipe-lyon", channel 10 "equipe-paris" and channel 37 "data-lille". Every seventh
        // channel is private.
        channels.append(QJsonObject{
            {QStringLiteral("key"), key("canal", i)},
            {QStringLiteral("type"), i % 7 == 0 ? QStringLiteral("private") : QStringLiteral("public")},
            {QStringLiteral("name"),
             teams[i % teams.size()] + QLatin1Char('-') + topics[(i / teams.size()) % topics.size()]},
            {QStringLiteral("description"), QStringLiteral("Échanges de l'équipe")},
            {QStringLiteral("daysAgo"), 60},
            {QStringLiteral("members"), members},
            {QStringLiteral("messages"), messages}});
    }

    // Creates one direct conversation between "me" and each generated person.
    for (int i = 0; i < largeSeedPeople; ++i) {
        QJsonArray messages;
        // Gives 1, 2 or 3 messages in turn. The other person writes first and "me" answers at odd
        // positions.
        const int count = 1 + i % 3;
        for (int m = 0; m < count; ++m)
            messages.append(message(m % 2 ? me : people[i], content(i * 5 + m), (i + 1) * 95 - m * 5));
        channels.append(QJsonObject{{QStringLiteral("key"), key("direct", i)},
                                    {QStringLiteral("type"), QStringLiteral("direct")},
                                    {QStringLiteral("daysAgo"), 20},
                                    {QStringLiteral("members"),
                                     QJsonArray{QJsonObject{{QStringLiteral("actor"), me},
                                                            {QStringLiteral("unread"), i % 5 == 0 ? 1 : 0}},
                                                people[i]}},
                                    {QStringLiteral("messages"), messages}});
    }

    // The members are "me" and the first 12 people. The value 12 is repeated in the sender and
    // reaction formulas below, and all of them must change together so that only members write or
    // react.
    QJsonArray floodMembers{me};
    for (int i = 0; i < 12; ++i)
        floodMembers.append(people[i]);
    QJsonArray flood;
    // With 10 000 messages the first is 30 000 minutes old, just under 21 days, and the last is 3
    // minutes old.
    for (int n = 0; n < largeSeedFloodMessages; ++n) {
        // Oldest first, about three minutes apart: three weeks of a busy channel.
        QJsonObject m =
            message(n % 9 == 4 ? me : people[(n * 5) % 12], content(n), (largeSeedFloodMessages - n) * 3);
        // The two reacting people are neighbours in the list and therefore always different:
        // message 17 gets persons 6 and 7.
        if (n % 17 == 0)
            m.insert(
                QStringLiteral("reactions"),
                QJsonObject{{QStringLiteral("👍"), QJsonArray{people[(n + 1) % 12], people[(n + 2) % 12]}}});
        // Independent of the reactions, so a message can have both; message 0 does.
        if (n % 53 == 0)
            m.insert(QStringLiteral("edited"), true);
        flood.append(m);
    }
    // The channel's 30 days exceed the age of its oldest generated message.
    channels.append(QJsonObject{{QStringLiteral("key"), QStringLiteral("flood")},
                                {QStringLiteral("type"), QStringLiteral("public")},
                                {QStringLiteral("name"), QStringLiteral("flood")},
                                {QStringLiteral("description"), QStringLiteral("Le canal le plus bavard")},
                                {QStringLiteral("daysAgo"), 30},
                                {QStringLiteral("members"), floodMembers},
                                {QStringLiteral("messages"), flood}});
    seed.insert(QStringLiteral("channels"), channels);
    return seed;
}

} // namespace devserver
