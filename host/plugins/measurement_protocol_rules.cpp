#include "plugins/measurement_protocol_rules.h"

#include "utils/errors.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace veln {

namespace {

// Names the collector keeps for its own events (web and app streams together).
const QSet<QString> &reservedEventNames()
{
    static const QSet<QString> names{
        QStringLiteral("ad_activeview"),
        QStringLiteral("ad_click"),
        QStringLiteral("ad_exposure"),
        QStringLiteral("ad_impression"),
        QStringLiteral("ad_query"),
        QStringLiteral("ad_reward"),
        QStringLiteral("adunit_exposure"),
        QStringLiteral("app_background"),
        QStringLiteral("app_clear_data"),
        QStringLiteral("app_exception"),
        QStringLiteral("app_install"),
        QStringLiteral("app_remove"),
        QStringLiteral("app_store_refund"),
        QStringLiteral("app_store_subscription_cancel"),
        QStringLiteral("app_store_subscription_convert"),
        QStringLiteral("app_store_subscription_renew"),
        QStringLiteral("app_update"),
        QStringLiteral("app_upgrade"),
        QStringLiteral("click"),
        QStringLiteral("dynamic_link_app_open"),
        QStringLiteral("dynamic_link_app_update"),
        QStringLiteral("dynamic_link_first_open"),
        QStringLiteral("error"),
        QStringLiteral("file_download"),
        QStringLiteral("firebase_campaign"),
        QStringLiteral("firebase_in_app_message_action"),
        QStringLiteral("firebase_in_app_message_dismiss"),
        QStringLiteral("firebase_in_app_message_impression"),
        QStringLiteral("first_open"),
        QStringLiteral("first_visit"),
        QStringLiteral("form_start"),
        QStringLiteral("form_submit"),
        QStringLiteral("in_app_purchase"),
        QStringLiteral("notification_dismiss"),
        QStringLiteral("notification_foreground"),
        QStringLiteral("notification_open"),
        QStringLiteral("notification_receive"),
        QStringLiteral("notification_send"),
        QStringLiteral("os_update"),
        QStringLiteral("page_view"),
        QStringLiteral("screen_view"),
        QStringLiteral("scroll"),
        QStringLiteral("session_start"),
        QStringLiteral("session_start_with_rollout"),
        QStringLiteral("user_engagement"),
        QStringLiteral("video_complete"),
        QStringLiteral("video_progress"),
        QStringLiteral("video_start"),
        QStringLiteral("view_search_results"),
    };
    return names;
}

// Parameter names the collector fills itself.
const QSet<QString> &reservedParameterNames()
{
    static const QSet<QString> names{
        QStringLiteral("engagement_time_msec"), QStringLiteral("firebase_conversion"), QStringLiteral("gclid"),
        QStringLiteral("session_id"),           QStringLiteral("session_number"),
    };
    return names;
}

// Prefixes reserved for event and parameter names alike.
const QStringList &reservedPrefixes()
{
    static const QStringList prefixes{QStringLiteral("_"), QStringLiteral("firebase_"), QStringLiteral("ga_"),
                                      QStringLiteral("google_"), QStringLiteral("gtag.")};
    return prefixes;
}

QString shapeProblem(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (name.isEmpty())
        return QStringLiteral("is empty");
    if (name.size() > MeasurementProtocolRules::kMaxNameLength)
        return QStringLiteral("is longer than %1 characters").arg(MeasurementProtocolRules::kMaxNameLength);
    for (const QString &prefix : reservedPrefixes()) {
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return QStringLiteral("starts with the reserved prefix \"%1\"").arg(prefix);
    }
    if (!pattern.match(name).hasMatch())
        return QStringLiteral("must start with a letter and hold only letters, digits and underscores");
    return QString();
}

} // namespace

QString MeasurementProtocolRules::eventNameProblem(const QString &name)
{
    const QString problem = shapeProblem(name);
    if (!problem.isEmpty())
        return problem;
    if (reservedEventNames().contains(name))
        return QStringLiteral("is a reserved event name");
    return QString();
}

QString MeasurementProtocolRules::parameterNameProblem(const QString &name)
{
    const QString problem = shapeProblem(name);
    if (!problem.isEmpty())
        return problem;
    if (reservedParameterNames().contains(name))
        return QStringLiteral("is a reserved parameter name");
    return QString();
}

QString MeasurementProtocolRules::clip(const QString &value)
{
    if (value.size() <= kMaxValueLength)
        return value;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, value);
    characters.setPosition(kMaxValueLength);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    qsizetype end = characters.position();
    // A lone surrogate never forms a grapheme with its neighbour; never leave half a pair.
    if (end > 0 && value.at(end - 1).isHighSurrogate())
        --end;
    return value.left(std::max<qsizetype>(end, 0));
}

EventParameters MeasurementProtocolRules::apply(const QString &eventName, const EventParameters &parameters,
                                                int reservedSlots)
{
    if (const QString problem = eventNameProblem(eventName); !problem.isEmpty())
        throw VelnError(QStringLiteral("Analytics rejected the event name \"%1\": it %2").arg(eventName, problem));
    if (parameters.size() + reservedSlots > kMaxParameters)
        throw VelnError(QStringLiteral("Analytics rejected the event \"%1\": more than %2 parameters")
                            .arg(eventName)
                            .arg(kMaxParameters - reservedSlots));
    EventParameters accepted;
    QSet<QString> seen;
    for (const auto &[key, value] : parameters) {
        if (const QString problem = parameterNameProblem(key); !problem.isEmpty())
            throw VelnError(QStringLiteral("Analytics rejected the parameter name \"%1\": it %2").arg(key, problem));
        if (seen.contains(key))
            throw VelnError(QStringLiteral("Analytics rejected the parameter \"%1\": given twice").arg(key));
        seen.insert(key);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            accepted.append({key, QVariant::fromValue<qint64>(value.toLongLong())});
            break;
        case QMetaType::Double:
            accepted.append({key, value.toDouble()});
            break;
        case QMetaType::QString:
            accepted.append({key, clip(value.toString())});
            break;
        default:
            throw VelnError(QStringLiteral("Analytics rejected the value of parameter \"%1\"").arg(key));
        }
    }
    return accepted;
}

} // namespace veln
